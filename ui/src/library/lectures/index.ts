// The subject catalogue and the lecture workspace: their routes, and the pieces others may show.
export { lectureRoutes, SUBJECT_PAGES } from './routes'
export { SubjectLayout, type SubjectLayoutProps } from './SubjectLayout'
export { useLectureProgress } from './useLectureProgress'
export { videoIdOf } from './videoId'
