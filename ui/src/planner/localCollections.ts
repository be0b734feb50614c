// The planner's store of named per-user collections (revisions, events, tasks, notifications).
//
// Contract
// - A collection is a name ("<kind>:<uid>") and an array of plain records, each with a text `id`. Its
//   state lives in a module-level registry for the life of the page; every hook and operation of one
//   page sees the same state, and every change replaces the `items` array (never edits it in place).
// - Two copies back it, under the same keys: browser-local storage (read at once, written at once)
//   and the meta store (read once by hydration, written 500 ms after the last change of each kind).
//
//   | key               | holds                                                   |
//   |-------------------|---------------------------------------------------------|
//   | "col:<name>"      | JSON array of the records, in collection order          |
//   | "coltomb:<name>"  | JSON array of deleted ids, oldest first, at most 2,000  |
//
// - Merging (hydration): local records stay whole and first; stored records new to the local copy
//   follow unless either tombstone list names them. Deletions win; local contents win.
// - Durable writes wait for the durable copy: until the meta store has been read and merged, a
//   collection's debounced meta writes are held (otherwise one failed read and one change would
//   replace every stored record by the local array). A failed read is retried, with the merge, at the
//   next change; the held writes go out once a read succeeds. A stored text that does not parse
//   counts as read, and the next write replaces it.
// - No operation throws for storage reasons; storage failures are logged with "[localCollections]".
// - Everything runs on the page's script thread; listeners are called synchronously.

import { useCallback, useEffect, useSyncExternalStore } from 'react'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'

export interface CollectionItem {
  id: string
}

/** A record of no declared shape. */
export type AnyItem = CollectionItem & Record<string, unknown>

export const WRITE_DEBOUNCE_MS = 500
export const TOMBSTONE_LIMIT = 2000

export const itemsKey = (name: string) => `col:${name}`
export const tombstonesKey = (name: string) => `coltomb:${name}`

interface CollectionState {
  readonly name: string
  items: readonly CollectionItem[]
  tombstones: ReadonlySet<string>
  /** The first hydration has ended (merged, or its read failed). */
  hydrated: boolean
  /** A read of the durable copy is under way (the first hydration or a retry). */
  hydrating: boolean
  /** The durable copy has been read and merged; until then meta writes are held. */
  durableRead: boolean
  /** A debounced write came due while the durable copy was unread. */
  heldItems: boolean
  heldTombstones: boolean
  listeners: Set<() => void>
  timer: ReturnType<typeof setTimeout> | null
  tombTimer: ReturnType<typeof setTimeout> | null
  snapshot: CollectionSnapshot
}

export interface CollectionSnapshot {
  items: readonly CollectionItem[]
  loading: boolean
}

// ---- pure parts ---------------------------------------------------------------------------------

/** The array a stored text holds; a missing, unreadable or non-array text gives an empty array. */
export function parseArrayOrEmpty(text: string | null): unknown[] {
  if (text === null) return []
  try {
    const value: unknown = JSON.parse(text)
    return Array.isArray(value) ? value : []
  } catch {
    return []
  }
}

function hasId(value: unknown): value is CollectionItem {
  return typeof value === 'object' && value !== null && typeof (value as { id?: unknown }).id === 'string'
}

/** The tombstones with the stored ids behind the local ones; `added` says whether any was new. */
export function mergeTombstones(
  local: ReadonlySet<string>,
  stored: unknown[],
): { tombstones: ReadonlySet<string>; added: boolean } {
  const next = new Set(local)
  for (const id of stored) if (typeof id === 'string') next.add(id)
  return { tombstones: next, added: next.size > local.size }
}

/** The local records, then the stored ones that have an id, are new, and are not tombstoned. */
export function mergeItems(
  local: readonly CollectionItem[],
  stored: unknown[],
  tombstones: ReadonlySet<string>,
): readonly CollectionItem[] {
  const seen = new Set(local.map((item) => item.id))
  const merged = [...local]
  for (const record of stored) {
    if (!hasId(record) || seen.has(record.id) || tombstones.has(record.id)) continue
    seen.add(record.id)
    merged.push(record)
  }
  return merged.length > local.length ? merged : local
}

/** The newest `limit` ids of the set, in insertion order. */
export function trimTombstones(tombstones: ReadonlySet<string>, limit = TOMBSTONE_LIMIT): ReadonlySet<string> {
  if (tombstones.size <= limit) return tombstones
  return new Set([...tombstones].slice(tombstones.size - limit))
}

function withoutTombstone(tombstones: ReadonlySet<string>, id: string): ReadonlySet<string> | null {
  if (!tombstones.has(id)) return null
  const next = new Set(tombstones)
  next.delete(id)
  return next
}

/** A new record id: the web view's random UUID, else the time in base 36 and a random tail. */
export function newItemId(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto
  if (c && typeof c.randomUUID === 'function') return c.randomUUID()
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`
}

// ---- the registry ---------------------------------------------------------------------------------

const registry = new Map<string, CollectionState>()

function stateOf(name: string): CollectionState {
  let state = registry.get(name)
  if (!state) {
    const items = parseArrayOrEmpty(readLocal(itemsKey(name))) as CollectionItem[]
    const tombs = parseArrayOrEmpty(readLocal(tombstonesKey(name))).filter((id) => typeof id === 'string')
    state = {
      name,
      items,
      tombstones: new Set(tombs as string[]),
      hydrated: false,
      hydrating: false,
      durableRead: false,
      heldItems: false,
      heldTombstones: false,
      listeners: new Set(),
      timer: null,
      tombTimer: null,
      snapshot: { items, loading: true },
    }
    registry.set(name, state)
  }
  return state
}

function notify(state: CollectionState) {
  state.snapshot = { items: state.items, loading: !state.hydrated }
  for (const listener of [...state.listeners]) listener()
}

function sendItems(state: CollectionState) {
  dbSetMeta(itemsKey(state.name), JSON.stringify(state.items)).catch((e: unknown) =>
    console.error(`[localCollections] disk save failed for ${state.name}:`, e),
  )
}

function sendTombstones(state: CollectionState) {
  dbSetMeta(tombstonesKey(state.name), JSON.stringify([...state.tombstones])).catch((e: unknown) =>
    console.error(`[localCollections] tombstone save failed for ${state.name}:`, e),
  )
}

/** A retry of a failed read, started by a change once the first hydration is over. */
function retryDurableRead(state: CollectionState) {
  if (state.durableRead || state.hydrating || !state.hydrated) return
  void readDurable(state)
}

function persistItems(state: CollectionState) {
  writeLocal(itemsKey(state.name), JSON.stringify(state.items))
  if (state.timer !== null) clearTimeout(state.timer)
  state.timer = setTimeout(() => {
    state.timer = null
    if (state.durableRead) sendItems(state)
    else state.heldItems = true
  }, WRITE_DEBOUNCE_MS)
  retryDurableRead(state)
}

function persistTombstones(state: CollectionState) {
  state.tombstones = trimTombstones(state.tombstones)
  writeLocal(tombstonesKey(state.name), JSON.stringify([...state.tombstones]))
  if (state.tombTimer !== null) clearTimeout(state.tombTimer)
  state.tombTimer = setTimeout(() => {
    state.tombTimer = null
    if (state.durableRead) sendTombstones(state)
    else state.heldTombstones = true
  }, WRITE_DEBOUNCE_MS)
  retryDurableRead(state)
}

/** The array a stored document holds; an unreadable one reads as empty and is logged. */
function storedDocument(name: string, text: string | null): unknown[] {
  if (text === null) return []
  try {
    const value: unknown = JSON.parse(text)
    return Array.isArray(value) ? value : []
  } catch (e) {
    console.error(`[localCollections] hydrate failed for ${name}:`, e)
    return []
  }
}

/** Reads both meta documents and merges them; on success releases the held writes. */
async function readDurable(state: CollectionState): Promise<void> {
  state.hydrating = true
  try {
    const [storedItems, storedTombs] = await Promise.all([
      dbGetMeta(itemsKey(state.name)),
      dbGetMeta(tombstonesKey(state.name)),
    ])
    // From here on the copy counts as read: a text that does not parse is replaced by the next write.
    state.durableRead = true
    // Each document is read on its own, so a damaged one costs only itself: unreadable tombstones
    // must not keep the stored records from being merged before the next write replaces them.
    const tombs = storedDocument(state.name, storedTombs)
    if (tombs.length > 0) {
      const merged = mergeTombstones(state.tombstones, tombs)
      if (merged.added) {
        state.tombstones = merged.tombstones
        writeLocal(tombstonesKey(state.name), JSON.stringify([...state.tombstones]))
      }
    }
    const records = storedDocument(state.name, storedItems)
    if (records.length > 0) {
      const merged = mergeItems(state.items, records, state.tombstones)
      if (merged !== state.items) {
        state.items = merged
        writeLocal(itemsKey(state.name), JSON.stringify(state.items))
      }
    }
  } catch (e) {
    console.error(`[localCollections] hydrate failed for ${state.name}:`, e)
  } finally {
    state.hydrating = false
    state.hydrated = true
    if (state.durableRead) {
      if (state.heldItems) {
        state.heldItems = false
        if (state.timer === null) sendItems(state)
      }
      if (state.heldTombstones) {
        state.heldTombstones = false
        if (state.tombTimer === null) sendTombstones(state)
      }
    }
    notify(state)
  }
}

// ---- operations -----------------------------------------------------------------------------------

export function getCollectionItems<T extends CollectionItem = AnyItem>(name: string): readonly T[] {
  return stateOf(name).items as readonly T[]
}

export function isCollectionHydrated(name: string): boolean {
  return stateOf(name).hydrated
}

export function subscribeCollection(name: string, callback: () => void): () => void {
  const state = stateOf(name)
  state.listeners.add(callback)
  return () => {
    state.listeners.delete(callback)
  }
}

/** Merges the durable copy once per page life; later calls answer the items at once. */
export async function hydrateCollection<T extends CollectionItem = AnyItem>(name: string): Promise<readonly T[]> {
  const state = stateOf(name)
  if (state.hydrated || state.hydrating) return state.items as readonly T[]
  await readDurable(state)
  return state.items as readonly T[]
}

function clearTombstone(state: CollectionState, id: string) {
  const next = withoutTombstone(state.tombstones, id)
  if (next === null) return
  state.tombstones = next
  persistTombstones(state)
}

export function addCollectionItem<T extends CollectionItem = AnyItem>(
  name: string,
  fields: Omit<T, 'id'> & { id?: string },
): T {
  const state = stateOf(name)
  const record = { id: newItemId(), ...fields } as T
  clearTombstone(state, record.id)
  state.items = [...state.items, record]
  persistItems(state)
  notify(state)
  return record
}

export function upsertCollectionItem<T extends CollectionItem = AnyItem>(
  name: string,
  id: string,
  fields: NoInfer<Partial<T>>,
  { merge = true }: { merge?: boolean } = {},
): T {
  const state = stateOf(name)
  clearTombstone(state, id)
  const at = state.items.findIndex((item) => item.id === id)
  let stored: T
  if (at >= 0) {
    stored = (merge ? { ...state.items[at], ...fields, id } : { ...fields, id }) as T
    state.items = state.items.map((item, i) => (i === at ? stored : item))
  } else {
    stored = { ...fields, id } as T
    state.items = [...state.items, stored]
  }
  persistItems(state)
  notify(state)
  return stored
}

export function patchCollectionItem<T extends CollectionItem = AnyItem>(
  name: string,
  id: string,
  patch: NoInfer<Partial<T>>,
): void {
  const state = stateOf(name)
  if (state.items.some((item) => item.id === id))
    state.items = state.items.map((item) => (item.id === id ? { ...item, ...patch, id } : item))
  persistItems(state)
  notify(state)
}

export function removeCollectionItem(name: string, id: string): void {
  const state = stateOf(name)
  state.items = state.items.filter((item) => item.id !== id)
  const tombs = new Set(state.tombstones)
  tombs.add(id)
  state.tombstones = tombs
  persistItems(state)
  persistTombstones(state)
  notify(state)
}

// ---- the hook -------------------------------------------------------------------------------------

const NOTHING: CollectionSnapshot = { items: [], loading: false }
const noSubscription = () => () => undefined as void

/**
 * The items of the named collection and whether its durable copy is still being merged; with no
 * name, nothing (and no storage access). The first render already holds the local copy.
 */
export function useCollection<T extends CollectionItem = AnyItem>(
  name?: string | null,
): { items: readonly T[]; loading: boolean } {
  const subscribe = useCallback(
    (callback: () => void) => (name ? subscribeCollection(name, callback) : noSubscription()),
    [name],
  )
  const read = useCallback(() => (name ? stateOf(name).snapshot : NOTHING), [name])
  const snapshot = useSyncExternalStore(subscribe, read, read)
  useEffect(() => {
    if (name) void hydrateCollection(name)
  }, [name])
  return snapshot as { items: readonly T[]; loading: boolean }
}

/** Forgets every collection and its pending writes, as a page reload would. Tests only. */
export function resetCollectionsForTest(): void {
  for (const state of registry.values()) {
    if (state.timer !== null) clearTimeout(state.timer)
    if (state.tombTimer !== null) clearTimeout(state.tombTimer)
  }
  registry.clear()
}
