// The question workspace: the shell every question page stands on, its stored records per section,
// and its routes. The page itself is a chunk that routes.tsx hands to the route table.
export { QuestionShell, type QuestionShellProps } from './QuestionShell'
export { qnotesKey, revealKey, sectionRecord, workspaceKinds, workspaceTabs, type SectionRecord } from './sections'
export { workspaceRoutes } from './routes'
