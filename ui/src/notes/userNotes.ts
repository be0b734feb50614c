// The page's side of the notes folder: one wrapper per command, the display form of image
// references, and the naming rules of new and renamed documents.

import { invoke } from '@/core/ipc'
import type { NoteEntry, NoteRow, NoteSaveResult, NoteSearchHit, NoteVersion } from './commands'

export type { NoteEntry, NoteRow, NoteSaveResult, NoteSearchHit, NoteVersion } from './commands'

/** The entry a listing's row stands for. */
export function entryOf([path, dir, size, created, modified]: NoteRow): NoteEntry {
  return { path, name: path.slice(path.lastIndexOf('/') + 1), dir, size, modified, created }
}

export const listNotes = async (): Promise<NoteEntry[]> => (await invoke('un_list', {})).map(entryOf)
export const readNote = (path: string): Promise<string> => invoke('un_read', { path })
export const writeNote = (path: string, content: string): Promise<NoteSaveResult> =>
  invoke('un_write', { path, content })
export const makeFolder = (path: string): Promise<null> => invoke('un_mkdir', { path })
export const renameNote = (from: string, to: string): Promise<null> => invoke('un_rename', { from, to })
export const duplicateNote = (from: string, to: string): Promise<null> => invoke('un_duplicate', { from, to })
export const deleteNote = (path: string): Promise<null> => invoke('un_delete', { path })
export const searchNotes = (query: string, limit: number): Promise<NoteSearchHit[]> =>
  invoke('un_search', { query, limit })
export const exportNote = (name: string, content: string): Promise<string> => invoke('un_export', { name, content })
export const readSidecar = (path: string): Promise<string | null> => invoke('un_sidecar_read', { path })
export const writeSidecar = (path: string, json: string): Promise<null> => invoke('un_sidecar_write', { path, json })
export const snapshotNote = (path: string, content: string): Promise<null> => invoke('un_snapshot', { path, content })
export const listVersions = (path: string): Promise<NoteVersion[]> => invoke('un_versions', { path })
export const readVersion = (path: string, id: string): Promise<string> => invoke('un_version_read', { path, id })
export const saveAsset = (name: string, bytes: Uint8Array | number[]): Promise<string> =>
  invoke('un_save_asset', { name, bytes: Array.from(bytes) })

// The web view serves custom schemes under their own name, with a host.
const USERNOTE_BASE = 'usernote://localhost/'

/** A stored "usernote://assets/…" reference as an address the web view loads; other text unchanged. */
export function displayImageSrc(src: string): string {
  return src.startsWith('usernote://') ? USERNOTE_BASE + src.slice('usernote://'.length) : src
}

export const NOTE_SUFFIX = '.md'
export const CANVAS_SUFFIX = '.canvas'

export const isNote = (path: string) => path.endsWith(NOTE_SUFFIX)
export const isCanvas = (path: string) => path.endsWith(CANVAS_SUFFIX)

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1)
}

export function folderOf(path: string): string {
  const i = path.lastIndexOf('/')
  return i < 0 ? '' : path.slice(0, i)
}

export function joinPath(folder: string, name: string): string {
  return folder ? `${folder}/${name}` : name
}

/** The last segment without ".md" or ".canvas". */
export function displayName(path: string): string {
  const name = baseName(path)
  if (name.endsWith(NOTE_SUFFIX)) return name.slice(0, -NOTE_SUFFIX.length)
  if (name.endsWith(CANVAS_SUFFIX)) return name.slice(0, -CANVAS_SUFFIX.length)
  return name
}

/** The suffix a renamed or duplicated file keeps: notes and canvases theirs, other files none. */
export function keptSuffix(path: string): string {
  if (isNote(path)) return NOTE_SUFFIX
  if (isCanvas(path)) return CANVAS_SUFFIX
  return ''
}

export function sanitizeName(name: string): string {
  return name
    .replace(/[\\/:*?"<>|]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 120)
}

export function uniqueName(existing: Iterable<string>, folder: string, base: string, suffix: string): string {
  const taken = new Set([...existing].map((p) => p.toLowerCase()))
  const free = (name: string) => !taken.has(joinPath(folder, name).toLowerCase())
  if (free(base + suffix)) return base + suffix
  for (let n = 2; n <= 999; n++) {
    const name = `${base} ${n}${suffix}`
    if (free(name)) return name
  }
  return `${base} ${Date.now()}${suffix}`
}
