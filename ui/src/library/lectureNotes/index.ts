// The lecture notes pane, which the lecture workspace shows beside its player.
export { LectureNotesPanel, type LectureNotesPanelProps } from './LectureNotesPanel'
export { LectureNoteViewer, type LectureNoteViewerProps } from './LectureNoteViewer'
export { SelfNotes } from './SelfNotes'
export { legacyNotesUrlFor, NOTES_URI_BASE, notesUrlFor } from './noteAddress'
