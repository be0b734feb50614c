// What other features may use of the notes pages: the annotation engine and hook, the error
// boundary of note views, the annotation keys, and the outside-link seam the app fills.
export {
  annotationColors,
  annotationFromRange,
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
export {
  NOT_ANNOTATABLE,
  SelectionToolbar,
  useAnnotationDraft,
  useSelectionWithin,
  type SelectionToolbarProps,
} from './SelectionToolbar'
export { OutsideLinksProvider, type OutsideLinks } from './outsideLinks'
export { COMPACT_MESSAGE, NotesErrorBoundary, type NotesErrorBoundaryProps } from './NotesErrorBoundary'
export { addressAnnotationKey, lectureAnnotationKey, lectureStorageId } from './annotationKeys'
