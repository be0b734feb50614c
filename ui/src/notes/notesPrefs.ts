// The notes application's layout and shortcuts, one record under "notes:prefs": the browser-local
// copy is the working one (read synchronously), the meta copy restores it after a cleared browser
// storage and fills keys an older local copy lacks.

import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'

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

let record: NotesPrefs | null = null
let hydration: Promise<NotesPrefs> | null = null
let metaTimer: ReturnType<typeof setTimeout> | null = null
const listeners = new Set<Listener>()

function parseObject(raw: string | null): Record<string, unknown> | null {
  if (!raw) return null
  try {
    const value: unknown = JSON.parse(raw)
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

export function getPrefs(): NotesPrefs {
  if (!record) record = { ...DEFAULT_PREFS, ...(parseObject(readLocal(PREFS_KEY)) ?? {}) } as NotesPrefs
  return record
}

function announce() {
  const current = getPrefs()
  for (const fn of [...listeners]) {
    try {
      fn(current)
    } catch (err) {
      console.warn('[notesPrefs] listener failed:', err)
    }
  }
}

function save() {
  const text = JSON.stringify(getPrefs())
  writeLocal(PREFS_KEY, text)
  if (metaTimer) clearTimeout(metaTimer)
  metaTimer = setTimeout(() => {
    metaTimer = null
    dbSetMeta(PREFS_KEY, JSON.stringify(getPrefs())).catch((err) => console.warn('[notesPrefs] disk save failed:', err))
  }, META_DELAY_MS)
}

export function setPrefs(patch: Partial<NotesPrefs> | ((prefs: NotesPrefs) => Partial<NotesPrefs>)): void {
  const current = getPrefs()
  const change = typeof patch === 'function' ? patch(current) : patch
  record = { ...current, ...change }
  save()
  announce()
}

export function subscribePrefs(fn: Listener): () => void {
  listeners.add(fn)
  return () => listeners.delete(fn)
}

export function hydratePrefs(): Promise<NotesPrefs> {
  if (hydration) return hydration
  hydration = (async () => {
    try {
      const meta = parseObject(await dbGetMeta(PREFS_KEY))
      if (!meta) return getPrefs()
      if (readLocal(PREFS_KEY) === null) {
        record = { ...DEFAULT_PREFS, ...meta } as NotesPrefs
        writeLocal(PREFS_KEY, JSON.stringify(record))
        announce()
        return record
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
      if (copied) {
        record = current as unknown as NotesPrefs
        save()
        announce()
      }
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
  record = null
  hydration = null
  if (metaTimer) clearTimeout(metaTimer)
  metaTimer = null
  listeners.clear()
}
