// Background and on-demand synchronisation of the study content and the lecture notes.
export {
  CONTENT_SYNCED_EVENT,
  ContentDownloadError,
  downloadAllContent,
  PARTIAL_DOWNLOAD,
  runContentSync,
  UNREACHABLE_CONTENT,
  UNREACHABLE_SIGN_IN,
  type DownloadErrorCode,
  type SyncUser,
} from './contentSync'
export { NOTES_LAST_SYNC_KEY, NOTES_THROTTLE_MS, syncNotes } from './notesSync'
