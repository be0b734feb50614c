// The notes application's layout and shortcuts, one record under "notes:prefs": the browser-local
// copy is the working one (read synchronously), the meta copy restores it after a cleared browser
// storage and fills keys an older local copy lacks.

import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'
import { createStore, type Store } from '@/core/store'

export type NotesSort = 'name' | 'modified' | 'created'
export type ViewMode = 'preview' | 'split' | 'editor'

export interface NotesPrefs {
  favorites: string[]
  pinned: string[]
  recent: string[]
  sort: NotesSort
  viewMode: ViewMode
  tabs: string[]
  active: string | null
  expanded: string[]
  splitRatio: number
  railOpen: boolean
  explorerOpen: boolean
  positions: Record<string, { scroll?: number }>
}

export const PREFS_KEY = 'notes:prefs'
export const RECENT_LIMIT = 25
const META_DELAY_MS = 400

export const DEFAULT_PREFS: NotesPrefs = {
  favorites: [],
  pinned: [],
  recent: [],
  sort: 'name',
  viewMode: 'preview',
  tabs: [],
  active: null,
  expanded: [],
  splitRatio: 0.5,
  railOpen: true,
  explorerOpen: true,
  positions: {},
}

type Listener = (prefs: NotesPrefs) => void

let store: Store<NotesPrefs> | null = null
let hydration: Promise<NotesPrefs> | null = null

function parseObject(raw: string | null): Record<string, unknown> | null {
  if (!raw) return null
  try {
    const value: unknown = JSON.parse(raw)
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

/** The record's store, made on first use from the browser-local entry over the defaults. */
function prefsStore(): Store<NotesPrefs> {
  store ??= createStore({ ...DEFAULT_PREFS, ...(parseObject(readLocal(PREFS_KEY)) ?? {}) } as NotesPrefs, {
    label: 'notesPrefs',
    persist: {
      now: (prefs) => writeLocal(PREFS_KEY, JSON.stringify(prefs)),
      later: (prefs) =>
        void dbSetMeta(PREFS_KEY, JSON.stringify(prefs)).catch((err) =>
          console.warn('[notesPrefs] disk save failed:', err),
        ),
      delayMs: META_DELAY_MS,
    },
  })
  return store
}

export function getPrefs(): NotesPrefs {
  return prefsStore().get()
}

export function setPrefs(patch: Partial<NotesPrefs> | ((prefs: NotesPrefs) => Partial<NotesPrefs>)): void {
  prefsStore().update((current) => ({ ...current, ...(typeof patch === 'function' ? patch(current) : patch) }))
}

/** Calls `fn` with the record after every change; answers the function that stops it. */
export function subscribePrefs(fn: Listener): () => void {
  const prefs = prefsStore()
  return prefs.subscribe(() => fn(prefs.get()))
}

export function hydratePrefs(): Promise<NotesPrefs> {
  if (hydration) return hydration
  hydration = (async () => {
    try {
      const meta = parseObject(await dbGetMeta(PREFS_KEY))
      if (!meta) return getPrefs()
      if (readLocal(PREFS_KEY) === null) {
        // the meta copy restores the record; it is not written back to where it came from
        const restored = { ...DEFAULT_PREFS, ...meta } as NotesPrefs
        writeLocal(PREFS_KEY, JSON.stringify(restored))
        prefsStore().update(() => restored, { persist: false })
        return restored
      }
      const current = { ...getPrefs() } as unknown as Record<string, unknown>
      const local = parseObject(readLocal(PREFS_KEY)) ?? {}
      let copied = false
      for (const key of Object.keys(DEFAULT_PREFS)) {
        if (!(key in local) && key in meta) {
          current[key] = meta[key]
          copied = true
        }
      }
      if (copied) prefsStore().update(() => current as unknown as NotesPrefs)
    } catch (err) {
      console.warn('[notesPrefs] hydrate failed:', err)
    }
    return getPrefs()
  })()
  return hydration
}

const toggle = (list: string[], path: string) =>
  list.includes(path) ? list.filter((p) => p !== path) : [...list, path]

export const toggleFavorite = (path: string) => setPrefs((p) => ({ favorites: toggle(p.favorites, path) }))
export const togglePin = (path: string) => setPrefs((p) => ({ pinned: toggle(p.pinned, path) }))
export const toggleExpanded = (folder: string) => setPrefs((p) => ({ expanded: toggle(p.expanded, folder) }))

export function markOpened(path: string): void {
  setPrefs((p) => ({
    recent: [path, ...p.recent.filter((x) => x !== path)].slice(0, RECENT_LIMIT),
    tabs: p.tabs.includes(path) ? p.tabs : [...p.tabs, path],
    active: path,
  }))
}

export function closeTab(path: string): void {
  setPrefs((p) => {
    const tabs = p.tabs.filter((x) => x !== path)
    return { tabs, active: p.active === path ? (tabs.at(-1) ?? null) : p.active }
  })
}

export function setPosition(path: string, patch: { scroll?: number }): void {
  setPrefs((p) => ({ positions: { ...p.positions, [path]: { ...p.positions[path], ...patch } } }))
}

function mover(from: string, to: string, folder: boolean) {
  return (path: string): string => {
    if (path === from) return to
    if (folder && path.startsWith(`${from}/`)) return to + path.slice(from.length)
    return path
  }
}

export function renamePath(from: string, to: string, folder: boolean): void {
  const move = mover(from, to, folder)
  setPrefs((p) => ({
    favorites: p.favorites.map(move),
    pinned: p.pinned.map(move),
    recent: p.recent.map(move),
    tabs: p.tabs.map(move),
    expanded: p.expanded.map(move),
    active: p.active === null ? null : move(p.active),
    positions: Object.fromEntries(Object.entries(p.positions).map(([k, v]) => [move(k), v])),
  }))
}

export function forgetPath(path: string, folder: boolean): void {
  const gone = (x: string) => x === path || (folder && x.startsWith(`${path}/`))
  setPrefs((p) => {
    const tabs = p.tabs.filter((x) => !gone(x))
    return {
      favorites: p.favorites.filter((x) => !gone(x)),
      pinned: p.pinned.filter((x) => !gone(x)),
      recent: p.recent.filter((x) => !gone(x)),
      tabs,
      expanded: p.expanded.filter((x) => !gone(x)),
      active: p.active !== null && gone(p.active) ? (tabs.at(-1) ?? null) : p.active,
      positions: Object.fromEntries(Object.entries(p.positions).filter(([k]) => !gone(k))),
    }
  })
}

/** Forgets the module's state; tests start each case from a fresh page load. */
export function resetPrefsForTests(): void {
  store?.cancel()
  store = null
  hydration = null
}
