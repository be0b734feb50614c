// The documents open in the notes application, as one immutable state: each document's text and
// the text the disk holds, the writes the state asks for, the write under way per document and when
// each note last had a snapshot. Everything here is a transition (state, … → next state); the write
// effect (docWrites.ts) reads the asks and reports back what the disk answered.
//
// Contract
// - An edit asks for a write after the quiet spell; every edit makes a new ask, which restarts the
//   wait. An explicit save, a close or a move asks for one at once; an ask at once is never turned
//   back into a wait by a later edit, and it writes even a document the disk already holds.
// - One write per document is under way at a time, so the disk receives a document's texts in the
//   order they were written; an ask made meanwhile waits and then carries the newest text.
// - A transition that changes nothing answers the state it was given.

import { createStore, type Store } from '@/core/store'
import type { NoteEntry, NoteSaveResult } from './commands'
import { isCanvas } from './userNotes'

export const AUTOSAVE_MS = 1500
export const SNAPSHOT_INTERVAL_MS = 180_000

export interface OpenDoc {
  text: string
  /** The text the disk holds, as far as the page knows. */
  savedText: string
  meta: NoteEntry | null
}

export type SaveStatus = 'saved' | 'saving' | 'unsaved'

/** Whether the write adds a snapshot of the note: when one is due, always, or never. */
export type SnapshotRule = 'due' | 'always' | 'never'

export interface WriteAsk {
  at: 'quiet' | 'now'
  snapshot: SnapshotRule
}

export interface OpenDocs {
  docs: Readonly<Record<string, OpenDoc>>
  /** Writes asked for and not yet begun, by path. */
  asks: Readonly<Record<string, WriteAsk>>
  /** The text of the write under way, by path. */
  writing: Readonly<Record<string, string>>
  /** When each note last had a snapshot (ms since the epoch). */
  snapshots: Readonly<Record<string, number>>
  /** How the last write went. */
  status: SaveStatus
}

export const NO_DOCS: OpenDocs = { docs: {}, asks: {}, writing: {}, snapshots: {}, status: 'saved' }

export const createOpenDocs = (): Store<OpenDocs> => createStore(NO_DOCS, { label: 'NotesPage' })

/** Which paths an operation on `path` touches: the path itself and, for a folder, all under it. */
export const under =
  (path: string, dir: boolean) =>
  (p: string): boolean =>
    p === path || (dir && p.startsWith(`${path}/`))

function without<T>(record: Readonly<Record<string, T>>, gone: (path: string) => boolean): Record<string, T> {
  return Object.fromEntries(Object.entries(record).filter(([p]) => !gone(p)))
}

function rekeyed<T>(record: Readonly<Record<string, T>>, moves: (path: string) => string): Record<string, T> {
  return Object.fromEntries(Object.entries(record).map(([p, v]) => [moves(p), v]))
}

const isDirty = (doc: OpenDoc) => doc.text !== doc.savedText

export function dirtyPaths(docs: OpenDocs['docs']): Set<string> {
  return new Set(
    Object.entries(docs)
      .filter(([, d]) => isDirty(d))
      .map(([p]) => p),
  )
}

/** "Saved" only while nothing open waits for the disk, whichever document was written last. */
export function shownStatus(state: OpenDocs): SaveStatus {
  return Object.values(state.docs).some(isDirty) ? 'unsaved' : state.status
}

// ---- opening and closing --------------------------------------------------------------------------

/** A document read from disk; one already open keeps its text (and its meta when none is given). */
export function opened(state: OpenDocs, path: string, text: string, meta: NoteEntry | null): OpenDocs {
  const current = state.docs[path]
  if (current) {
    if (!meta || meta === current.meta) return state
    return { ...state, docs: { ...state.docs, [path]: { ...current, meta } } }
  }
  return { ...state, docs: { ...state.docs, [path]: { text, savedText: text, meta } } }
}

/** The tab closed: its document and what it asked for go; a write under way still lands. */
export function closed(state: OpenDocs, path: string): OpenDocs {
  if (!state.docs[path] && !state.asks[path]) return state
  const gone = (p: string) => p === path
  return { ...state, docs: without(state.docs, gone), asks: without(state.asks, gone) }
}

/** Deleted from disk: nothing is written under those paths again. */
export function removed(state: OpenDocs, affected: (path: string) => boolean): OpenDocs {
  return { ...cancelled(state, affected), docs: without(state.docs, affected) }
}

/** Moved on disk from `from` to `to` (a folder with all under it). */
export function moved(state: OpenDocs, from: string, to: string, dir: boolean): OpenDocs {
  const affected = under(from, dir)
  const moves = (p: string) => (affected(p) ? to + p.slice(from.length) : p)
  return {
    ...state,
    docs: rekeyed(state.docs, moves),
    asks: rekeyed(state.asks, moves),
    snapshots: rekeyed(state.snapshots, moves),
  }
}

// ---- edits and the writes they ask for ------------------------------------------------------------

export function edited(state: OpenDocs, path: string, text: string): OpenDocs {
  const doc = state.docs[path]
  if (!doc || doc.text === text) return state
  const ask = state.asks[path]?.at === 'now' ? state.asks[path] : { at: 'quiet' as const, snapshot: 'due' as const }
  return {
    ...state,
    docs: { ...state.docs, [path]: { ...doc, text } },
    asks: { ...state.asks, [path]: ask },
    status: 'unsaved',
  }
}

/** A change not yet handed over as text (a board mid-gesture). */
export const touched = (state: OpenDocs): OpenDocs =>
  state.status === 'unsaved' ? state : { ...state, status: 'unsaved' }

const strongest = (a: SnapshotRule, b: SnapshotRule): SnapshotRule =>
  a === 'always' || b === 'always' ? 'always' : a === 'due' || b === 'due' ? 'due' : 'never'

/** A write of the open document at once (after the one under way, if any). */
export function writeAsked(state: OpenDocs, path: string, snapshot: SnapshotRule): OpenDocs {
  if (!state.docs[path]) return state
  const current = state.asks[path]
  if (current?.at === 'now' && strongest(current.snapshot, snapshot) === current.snapshot) return state
  const ask: WriteAsk = {
    at: 'now',
    snapshot: current?.at === 'now' ? strongest(current.snapshot, snapshot) : snapshot,
  }
  return { ...state, asks: { ...state.asks, [path]: ask } }
}

/** The quiet spell of `ask` is over: it is due now, unless a newer edit replaced it. */
export function quietEnded(state: OpenDocs, path: string, ask: WriteAsk): OpenDocs {
  if (state.asks[path] !== ask) return state
  return { ...state, asks: { ...state.asks, [path]: { ...ask, at: 'now' } } }
}

/** Drops the writes asked for (and not begun) under the paths. */
export function cancelled(state: OpenDocs, affected: (path: string) => boolean = () => true): OpenDocs {
  if (!Object.keys(state.asks).some(affected)) return state
  return { ...state, asks: without(state.asks, affected) }
}

/** The paths whose asked-for write can begin: due now, with no write of theirs under way. */
export function writesToBegin(state: OpenDocs): string[] {
  return Object.entries(state.asks)
    .filter(([p, ask]) => ask.at === 'now' && !(p in state.writing) && state.docs[p])
    .map(([p]) => p)
}

/** The write of `path` begins with its text as it is now. */
export function writeBegun(state: OpenDocs, path: string): OpenDocs {
  const doc = state.docs[path]
  if (!doc || path in state.writing) return state
  const gone = (p: string) => p === path
  return {
    ...state,
    asks: without(state.asks, gone),
    writing: { ...state.writing, [path]: doc.text },
    status: 'saving',
  }
}

/** Whether a write of `path` that reached the disk at `now` adds a snapshot. Boards have none. */
export function snapshotDue(state: OpenDocs, path: string, now: number, rule: SnapshotRule): boolean {
  if (isCanvas(path) || rule === 'never') return false
  const last = state.snapshots[path]
  return rule === 'always' || last === undefined || now - last > SNAPSHOT_INTERVAL_MS
}

/** The disk holds `text` for `path` (and a snapshot of it, when `snapshotAt` is given). */
export function written(
  state: OpenDocs,
  path: string,
  text: string,
  result: NoteSaveResult,
  snapshotAt?: number,
): OpenDocs {
  const gone = (p: string) => p === path
  const doc = state.docs[path]
  return {
    ...state,
    docs: doc
      ? { ...state.docs, [path]: { ...doc, savedText: text, meta: doc.meta ? { ...doc.meta, ...result } : doc.meta } }
      : state.docs,
    writing: without(state.writing, gone),
    snapshots: snapshotAt === undefined ? state.snapshots : { ...state.snapshots, [path]: snapshotAt },
    status: 'saved',
  }
}

/** The write failed: the document stays dirty. */
export function writeFailed(state: OpenDocs, path: string): OpenDocs {
  return { ...state, writing: without(state.writing, (p) => p === path), status: 'unsaved' }
}

/** What leaving the page writes: every document the disk does not hold yet. */
export function unsavedTexts(state: OpenDocs): [path: string, text: string][] {
  return Object.entries(state.docs)
    .filter(([, d]) => isDirty(d))
    .map(([p, d]) => [p, d.text])
}
