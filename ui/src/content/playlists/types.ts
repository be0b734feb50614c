/** One lecture of a subject's playlist. */
export interface Lecture {
  /** Unique in its playlist; progress and notes are keyed by it. */
  id: string
  title: string
  /** A bare 11-character video id, or a watch, short-link or embed address; empty when unknown. */
  videoId: string
  /** The lecture's note file in the subject's notes folder, "<n>.md". */
  notes: string
  /** The online judge's problem page, for problem playlists. */
  problemUrl?: string
}
