// What other features may use of the notes pages.
export { COMPACT_MESSAGE, NotesErrorBoundary, type NotesErrorBoundaryProps } from './NotesErrorBoundary'
export { addressAnnotationKey, lectureAnnotationKey, lectureStorageId } from './annotationKeys'
