// What other features may use of the notes pages: the annotation engine and hook, the outside-link
// seam the app fills, and the notes application's route.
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
