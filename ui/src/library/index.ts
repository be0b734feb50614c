// The study library is the top feature: its pages compose the runner, notes, planner and sites, and
// only the route table (app/) imports it. What other features share of the question model, the
// Markdown pipeline and progress lives in @/content.
export { libraryRoutes } from './routes'
export { lectureRoutes, SUBJECT_PAGES } from './lectures'
export { workspaceRoutes } from './workspace'
