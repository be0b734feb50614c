// What other features may use of the notes pages: the annotation engine and hook, the error
// boundary of note views, the annotation keys, and the outside-link seam the app fills.
export {
  annotationColors,
  applyAnnotation,
  createAnchor,
  hashText,
  newAnnotationId,
  reanchorAnnotation,
  removeAnnotation,
  selectionRange,
  textOffsetAt,
  visibleText,
} from './annotationEngine'
export type { Anchor, Annotation, AnnotationColor, AnnotationType } from './annotationEngine'
export { useAnnotations, type AnnotationsState } from './useAnnotations'
export { OutsideLinksProvider, type OutsideLinks } from './outsideLinks'
export { COMPACT_MESSAGE, NotesErrorBoundary, type NotesErrorBoundaryProps } from './NotesErrorBoundary'
export { addressAnnotationKey, lectureAnnotationKey, lectureStorageId } from './annotationKeys'
