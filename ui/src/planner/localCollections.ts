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
// - State is a core store per collection ({ items, tombstones, hydrated }); each operation is one
//   transition of it, so subscribers hear of an operation once, synchronously, after its local writes.
// - Everything runs on the page's script thread.

import { useEffect } from 'react'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'
import { createStore, debounced, shallowEqual, useStore, type Debounced, type Store } from '@/core/store'

export interface CollectionItem {
  id: string
}

/** A record of no declared shape. */
export type AnyItem = CollectionItem & Record<string, unknown>

export const WRITE_DEBOUNCE_MS = 500
export const TOMBSTONE_LIMIT = 2000

export const itemsKey = (name: string) => `col:${name}`
export const tombstonesKey = (name: string) => `coltomb:${name}`

/** What the collection's subscribers see. */
interface CollectionState {
  readonly items: readonly CollectionItem[]
  readonly tombstones: ReadonlySet<string>
  /** The first hydration has ended (merged, or its read failed). */
  readonly hydrated: boolean
}

/** A collection: its state and the bookkeeping of its two copies. */
interface Collection {
  readonly name: string
  readonly store: Store<CollectionState>
  readonly itemsWrite: Debounced<void>
  readonly tombstonesWrite: Debounced<void>
  /** A read of the durable copy is under way (the first hydration or a retry). */
  hydrating: boolean
  /** The durable copy has been read and merged; until then meta writes are held. */
  durableRead: boolean
  /** A debounced write came due while the durable copy was unread. */
  heldItems: boolean
  heldTombstones: boolean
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

const registry = new Map<string, Collection>()

function collectionOf(name: string): Collection {
  let collection = registry.get(name)
  if (!collection) {
    const items = parseArrayOrEmpty(readLocal(itemsKey(name))) as CollectionItem[]
    const tombs = parseArrayOrEmpty(readLocal(tombstonesKey(name))).filter((id) => typeof id === 'string')
    const created: Collection = {
      name,
      store: createStore<CollectionState>(
        { items, tombstones: new Set(tombs as string[]), hydrated: false },
        { label: 'localCollections' },
      ),
      itemsWrite: debounced(WRITE_DEBOUNCE_MS, () => {
        if (created.durableRead) sendItems(created)
        else created.heldItems = true
      }),
      tombstonesWrite: debounced(WRITE_DEBOUNCE_MS, () => {
        if (created.durableRead) sendTombstones(created)
        else created.heldTombstones = true
      }),
      hydrating: false,
      durableRead: false,
      heldItems: false,
      heldTombstones: false,
    }
    collection = created
    registry.set(name, collection)
  }
  return collection
}

function sendItems(c: Collection) {
  dbSetMeta(itemsKey(c.name), JSON.stringify(c.store.get().items)).catch((e: unknown) =>
    console.error(`[localCollections] disk save failed for ${c.name}:`, e),
  )
}

function sendTombstones(c: Collection) {
  dbSetMeta(tombstonesKey(c.name), JSON.stringify([...c.store.get().tombstones])).catch((e: unknown) =>
    console.error(`[localCollections] tombstone save failed for ${c.name}:`, e),
  )
}

/** A retry of a failed read, started by a change once the first hydration is over. */
function retryDurableRead(c: Collection) {
  if (c.durableRead || c.hydrating || !c.store.get().hydrated) return
  void readDurable(c)
}

/**
 * Applies an operation's transition: the items are persisted (written locally at once, to the meta
 * store 500 ms after the last change), the tombstones too when they changed (bounded first), and
 * the subscribers are told once.
 */
function commit(c: Collection, transition: (state: CollectionState) => CollectionState) {
  const before = c.store.get()
  let next = transition(before)
  const tombstonesChanged = next.tombstones !== before.tombstones
  if (tombstonesChanged) next = { ...next, tombstones: trimTombstones(next.tombstones) }
  writeLocal(itemsKey(c.name), JSON.stringify(next.items))
  c.itemsWrite.schedule()
  if (tombstonesChanged) {
    writeLocal(tombstonesKey(c.name), JSON.stringify([...next.tombstones]))
    c.tombstonesWrite.schedule()
  }
  retryDurableRead(c)
  c.store.update(() => next)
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
async function readDurable(c: Collection): Promise<void> {
  c.hydrating = true
  const merged: { items?: readonly CollectionItem[]; tombstones?: ReadonlySet<string> } = {}
  try {
    const [storedItems, storedTombs] = await Promise.all([
      dbGetMeta(itemsKey(c.name)),
      dbGetMeta(tombstonesKey(c.name)),
    ])
    // From here on the copy counts as read: a text that does not parse is replaced by the next write.
    c.durableRead = true
    const { items, tombstones } = c.store.get()
    // Each document is read on its own, so a damaged one costs only itself: unreadable tombstones
    // must not keep the stored records from being merged before the next write replaces them.
    const tombs = storedDocument(c.name, storedTombs)
    if (tombs.length > 0) {
      const result = mergeTombstones(tombstones, tombs)
      if (result.added) {
        merged.tombstones = result.tombstones
        writeLocal(tombstonesKey(c.name), JSON.stringify([...result.tombstones]))
      }
    }
    const records = storedDocument(c.name, storedItems)
    if (records.length > 0) {
      const result = mergeItems(items, records, merged.tombstones ?? tombstones)
      if (result !== items) {
        merged.items = result
        writeLocal(itemsKey(c.name), JSON.stringify(result))
      }
    }
  } catch (e) {
    console.error(`[localCollections] hydrate failed for ${c.name}:`, e)
  } finally {
    c.hydrating = false
    c.store.update((s) => ({ ...s, ...merged, hydrated: true }))
    if (c.durableRead) {
      if (c.heldItems) {
        c.heldItems = false
        if (!c.itemsWrite.pending) sendItems(c)
      }
      if (c.heldTombstones) {
        c.heldTombstones = false
        if (!c.tombstonesWrite.pending) sendTombstones(c)
      }
    }
  }
}

// ---- operations -----------------------------------------------------------------------------------

export function getCollectionItems<T extends CollectionItem = AnyItem>(name: string): readonly T[] {
  return collectionOf(name).store.get().items as readonly T[]
}

export function isCollectionHydrated(name: string): boolean {
  return collectionOf(name).store.get().hydrated
}

export function subscribeCollection(name: string, callback: () => void): () => void {
  return collectionOf(name).store.subscribe(callback)
}

/** Merges the durable copy once per page life; later calls answer the items at once. */
export async function hydrateCollection<T extends CollectionItem = AnyItem>(name: string): Promise<readonly T[]> {
  const c = collectionOf(name)
  if (c.store.get().hydrated || c.hydrating) return c.store.get().items as readonly T[]
  await readDurable(c)
  return c.store.get().items as readonly T[]
}

export function addCollectionItem<T extends CollectionItem = AnyItem>(
  name: string,
  fields: Omit<T, 'id'> & { id?: string },
): T {
  const record = { id: newItemId(), ...fields } as T
  commit(collectionOf(name), (s) => ({
    ...s,
    items: [...s.items, record],
    tombstones: withoutTombstone(s.tombstones, record.id) ?? s.tombstones,
  }))
  return record
}

export function upsertCollectionItem<T extends CollectionItem = AnyItem>(
  name: string,
  id: string,
  fields: NoInfer<Partial<T>>,
  { merge = true }: { merge?: boolean } = {},
): T {
  const c = collectionOf(name)
  commit(c, (s) => {
    const at = s.items.findIndex((item) => item.id === id)
    const stored = at >= 0 && merge ? { ...s.items[at], ...fields, id } : { ...fields, id }
    return {
      ...s,
      items: at >= 0 ? s.items.map((item, i) => (i === at ? stored : item)) : [...s.items, stored],
      tombstones: withoutTombstone(s.tombstones, id) ?? s.tombstones,
    }
  })
  return c.store.get().items.find((item) => item.id === id) as T
}

/** Overlays the record with that id; a missing id changes nothing, but the items are still persisted. */
export function patchCollectionItem<T extends CollectionItem = AnyItem>(
  name: string,
  id: string,
  patch: NoInfer<Partial<T>>,
): void {
  commit(collectionOf(name), (s) =>
    s.items.some((item) => item.id === id)
      ? { ...s, items: s.items.map((item) => (item.id === id ? { ...item, ...patch, id } : item)) }
      : s,
  )
}

export function removeCollectionItem(name: string, id: string): void {
  commit(collectionOf(name), (s) => ({
    ...s,
    items: s.items.filter((item) => item.id !== id),
    tombstones: new Set(s.tombstones).add(id),
  }))
}

// ---- the hook -------------------------------------------------------------------------------------

const NOTHING = createStore<CollectionState>({ items: [], tombstones: new Set(), hydrated: true })
const snapshotOf = (s: CollectionState): CollectionSnapshot => ({ items: s.items, loading: !s.hydrated })

/**
 * The items of the named collection and whether its durable copy is still being merged; with no
 * name, nothing (and no storage access). The first render already holds the local copy.
 */
export function useCollection<T extends CollectionItem = AnyItem>(
  name?: string | null,
): { items: readonly T[]; loading: boolean } {
  const snapshot = useStore(name ? collectionOf(name).store : NOTHING, snapshotOf, shallowEqual)
  useEffect(() => {
    if (name) void hydrateCollection(name)
  }, [name])
  return snapshot as { items: readonly T[]; loading: boolean }
}

/** Forgets every collection and its pending writes, as a page reload would. Tests only. */
export function resetCollectionsForTest(): void {
  for (const c of registry.values()) {
    c.itemsWrite.cancel()
    c.tombstonesWrite.cancel()
  }
  registry.clear()
}
