// The notes-folder commands of the native notes subsystem: files, side files, versions, assets and
// search, all with paths relative to the notes folder ("/"-separated).

/** One file or folder of the listing; times are Unix seconds. */
export interface NoteEntry {
  path: string
  name: string
  dir: boolean
  size: number
  modified: number
  created: number
}

/**
 * An entry as `un_list` answers it: an array rather than an object, which keeps a large folder's answer
 * small; the name is the path's last segment.
 */
export type NoteRow = [path: string, dir: boolean, size: number, created: number, modified: number]

/** What a write left on disk. */
export interface NoteSaveResult {
  modified: number
  size: number
}

/** One stored version of a note, newest first. */
export interface NoteVersion {
  id: string
  at: number
  size: number
}

/** A search hit: `line` is 1-based, 0 for a match of the file name. */
export interface NoteSearchHit {
  path: string
  name: string
  line: number
  snippet: string
  title_match: boolean
}

declare module '@/core/ipc' {
  interface Commands {
    un_list: { args: Record<string, never>; result: NoteRow[] }
    un_read: { args: { path: string }; result: string }
    un_write: { args: { path: string; content: string }; result: NoteSaveResult }
    un_mkdir: { args: { path: string }; result: null }
    un_rename: { args: { from: string; to: string }; result: null }
    un_duplicate: { args: { from: string; to: string }; result: null }
    un_delete: { args: { path: string }; result: null }
    un_search: { args: { query: string; limit?: number }; result: NoteSearchHit[] }
    un_export: { args: { name: string; content: string }; result: string }
    un_sidecar_read: { args: { path: string }; result: string | null }
    un_sidecar_write: { args: { path: string; json: string }; result: null }
    un_snapshot: { args: { path: string; content: string }; result: null }
    un_versions: { args: { path: string }; result: NoteVersion[] }
    un_version_read: { args: { path: string; id: string }; result: string }
    un_save_asset: { args: { name: string; bytes: number[] }; result: string }
  }
}

export {}
