// Where a lecture's note and its images are read from: the locally synced copy through the "notes"
// scheme, or the maker's site. Paths are handled decoded and encoded once, when an address is built,
// so a file name with "&", "#", "+", "%" or a space names that file and nothing else.

import { SITE_BASE } from '@/content'

/** The "notes" scheme as this platform's web view serves it. */
export const NOTES_URI_BASE = 'notes://localhost/'

/** The maker's address of one notes file. */
export function notesUrlFor(path: string): string {
  return `${SITE_BASE}/get-notes?${new URLSearchParams({ path }).toString()}`
}

/** The address as older copies wrote it, unencoded; annotations recorded under it are still found. */
export function legacyNotesUrlFor(path: string): string {
  return `${SITE_BASE}/get-notes?path=${path}`
}

/** The `path` of a notes address, decoded; null for any other address. */
export function notesPathOf(url: string): string | null {
  try {
    return new URL(url).searchParams.get('path')
  } catch {
    return null
  }
}

function decode(segment: string): string {
  try {
    return decodeURIComponent(segment)
  } catch {
    return segment
  }
}

/** The folder part of a path ("" for a file at the root). */
export function folderOf(path: string): string {
  const cut = path.lastIndexOf('/')
  return cut < 0 ? '' : path.slice(0, cut)
}

/** `src` (as written in the note, possibly percent-encoded) resolved against `folder`. */
export function resolveNotePath(folder: string, src: string): string {
  const out: string[] = []
  for (const segment of [...folder.split('/'), ...src.split('/').map(decode)]) {
    if (segment === '' || segment === '.') continue
    if (segment === '..') out.pop()
    else out.push(segment)
  }
  return out.join('/')
}

const KEPT = /^(?:https?|data|blob):/i

export interface NoteImageSource {
  src: string
  /** The remote form a failed local image switches to once. */
  fallback: string | null
}

/**
 * An image of a note: absolute, inline, root-relative and empty sources stay; any other is resolved
 * against the note's folder and read from the local copy (local notes) or from the site.
 */
export function noteImageSource(src: string, note: { folder: string; local: boolean }): NoteImageSource {
  if (src === '' || KEPT.test(src) || src.startsWith('/')) return { src, fallback: null }
  const path = resolveNotePath(note.folder, src)
  const remote = notesUrlFor(path)
  if (!note.local) return { src: remote, fallback: null }
  return { src: NOTES_URI_BASE + path.split('/').map(encodeURIComponent).join('/'), fallback: remote }
}
