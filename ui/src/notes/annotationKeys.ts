// Document keys of stored annotations. A lecture's key is derived from its subject and lecture id,
// not from where its note was fetched, so a note that moves between the local copy and the site
// keeps its highlights; the same encoded id names the lecture's personal notes.

const ANNOTATIONS_PREFIX = 'quarn:annotations:'

/** The lecture's storage id: the subject lower-cased, ":" and the lecture id, percent-encoded. */
export function lectureStorageId(subject: string, lectureId: string): string {
  return encodeURIComponent(`${subject.toLowerCase()}:${lectureId}`)
}

export function lectureAnnotationKey(subject: string, lectureId: string): string {
  return ANNOTATIONS_PREFIX + lectureStorageId(subject, lectureId)
}

/** The key older copies recorded annotations under: the note's remote address. */
export function addressAnnotationKey(address: string): string {
  return ANNOTATIONS_PREFIX + encodeURIComponent(address)
}
