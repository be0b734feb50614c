// The annotations of one rendered document: a browser-local cache shown at once, the store for
// durability, tombstones so that a deletion wins over a stale copy, and a one-time migration of the
// older meta form ("ann:<docKey>").

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { dbAnnotations, dbDeleteAnnotation, dbGetMeta, dbPutAnnotation, dbSetMeta } from '@/core/lib/db'
import type { Annotation } from './annotationEngine'

export const TOMBSTONE_LIMIT = 300

const tombKey = (docKey: string) => `${docKey}:deleted`

function legacyId(): string {
  const rand = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('')
  return `legacy-${rand}-${Date.now().toString(36)}`
}

function store(key: string, value: unknown): boolean {
  try {
    window.localStorage.setItem(key, JSON.stringify(value))
    return true
  } catch {
    return false
  }
}

function parseArray(key: string): unknown[] {
  try {
    const raw = window.localStorage.getItem(key)
    const value: unknown = raw ? JSON.parse(raw) : []
    return Array.isArray(value) ? value : []
  } catch {
    return []
  }
}

export function readCache(docKey: string): Annotation[] {
  const raw = parseArray(docKey)
  let repaired = false
  const items = raw.flatMap((entry) => {
    if (!entry || typeof entry !== 'object') return []
    const a = entry as Annotation
    if (!a.id) {
      repaired = true
      return [{ ...a, id: legacyId() }]
    }
    return [a]
  })
  if (repaired) store(docKey, items)
  return items
}

export function readTombstones(docKey: string): string[] {
  return parseArray(tombKey(docKey)).filter((x): x is string => typeof x === 'string')
}

function writeTombstones(docKey: string, ids: string[]): boolean {
  return store(tombKey(docKey), ids.slice(-TOMBSTONE_LIMIT))
}

function removeLocal(key: string) {
  try {
    window.localStorage.removeItem(key)
  } catch {
    // nothing to drop
  }
}

// Moves an older cache to the current key. Both legacy entries go in every case.
function adoptLegacy(docKey: string, legacyKey: string | null) {
  if (!legacyKey || !docKey || legacyKey === docKey) return
  const old = readCache(legacyKey)
  if (old.length > 0) {
    const current = readCache(docKey)
    const have = new Set(current.map((a) => a.id))
    store(docKey, [...current, ...old.filter((a) => !have.has(a.id))])
    writeTombstones(docKey, [...readTombstones(docKey), ...readTombstones(legacyKey)])
  }
  removeLocal(legacyKey)
  removeLocal(tombKey(legacyKey))
}

// The meta form is emptied only once every put and delete of it succeeded: emptying it after a
// failure would lose the rest, while repeating a put or delete is harmless.
export async function migrateLegacyMeta(docKey: string): Promise<void> {
  const metaKey = `ann:${docKey}`
  const raw = await dbGetMeta(metaKey)
  if (!raw) return
  let complete = true
  try {
    const parsed = JSON.parse(raw) as { items?: unknown; deleted?: unknown }
    const items = Array.isArray(parsed?.items) ? parsed.items : []
    const deleted = Array.isArray(parsed?.deleted) ? parsed.deleted : []
    for (const item of items) {
      if (item && typeof item === 'object' && (item as Annotation).id) {
        await dbPutAnnotation((item as Annotation).id, docKey, item)
      }
    }
    for (const id of deleted) if (typeof id === 'string') await dbDeleteAnnotation(id, docKey)
  } catch (err) {
    // A text that does not parse will never migrate: it is emptied like a finished one.
    complete = err instanceof SyntaxError
  }
  if (complete) await dbSetMeta(metaKey, '')
}

export interface AnnotationsState {
  items: Annotation[]
  add: (a: Annotation) => void
  update: (id: string, patch: Partial<Annotation>) => void
  remove: (id: string) => void
  clearAll: () => void
  hydrated: boolean
  storageFull: boolean
}

export function useAnnotations(docKey: string, legacyKey: string | null = null): AnnotationsState {
  // The list belongs to the key it was read for; a new key shows its cache at once.
  const [shown, setShown] = useState<{ key: string; legacy: string | null; items: Annotation[] } | null>(null)
  if (!shown || shown.key !== docKey || shown.legacy !== legacyKey) {
    adoptLegacy(docKey, legacyKey)
    setShown({ key: docKey, legacy: legacyKey, items: docKey ? readCache(docKey) : [] })
  }
  const items = shown?.key === docKey ? shown.items : []
  const [hydratedKey, setHydratedKey] = useState<string | null>(null)
  const [storageFull, setStorageFull] = useState(false)
  const keyRef = useRef(docKey)
  useLayoutEffect(() => {
    keyRef.current = docKey
  }, [docKey])
  const setItems = useCallback((list: Annotation[]) => setShown((s) => (s ? { ...s, items: list } : s)), [])

  useEffect(() => {
    if (!docKey) return
    let live = true
    void (async () => {
      try {
        try {
          await migrateLegacyMeta(docKey)
        } catch {
          // the next load tries again
        }
        if (!live) return
        const server = await dbAnnotations(docKey)
        if (!live) return
        const local = readTombstones(docKey)
        const tombs = new Set([...local, ...server.deleted])
        if (server.deleted.length > 0) writeTombstones(docKey, [...new Set([...local, ...server.deleted])])
        const cached = readCache(docKey).filter((a) => !tombs.has(a.id))
        const serverItems = server.items as Annotation[]
        const serverIds = new Set(serverItems.map((a) => a.id))
        for (const a of cached) {
          if (!serverIds.has(a.id)) {
            await dbPutAnnotation(a.id, docKey, a)
            if (!live) return
          }
        }
        const have = new Set(cached.map((a) => a.id))
        const merged = [...cached, ...serverItems.filter((a) => a && !have.has(a.id) && !tombs.has(a.id))]
        if (!store(docKey, merged)) setStorageFull(true)
        setItems(merged)
        setHydratedKey(docKey)
      } catch (err) {
        console.warn('[useAnnotations] load failed:', err)
      }
    })()
    return () => {
      live = false
    }
  }, [docKey, legacyKey, setItems])

  const saveList = useCallback(
    (key: string, list: Annotation[]) => {
      if (!store(key, list)) setStorageFull(true)
      setItems(list)
    },
    [setItems],
  )

  const add = useCallback(
    (a: Annotation) => {
      const key = keyRef.current
      saveList(key, [...readCache(key), a])
      dbPutAnnotation(a.id, key, a).catch((err) => console.warn('[useAnnotations] disk save failed:', err))
    },
    [saveList],
  )

  const update = useCallback(
    (id: string, patch: Partial<Annotation>) => {
      const key = keyRef.current
      let merged: Annotation | null = null
      const list = readCache(key).map((a) => (a.id === id ? (merged = { ...a, ...patch, id }) : a))
      saveList(key, list)
      if (merged) {
        dbPutAnnotation(id, key, merged).catch((err) => console.warn('[useAnnotations] disk update failed:', err))
      }
    },
    [saveList],
  )

  const remove = useCallback(
    (id: string) => {
      const key = keyRef.current
      saveList(
        key,
        readCache(key).filter((a) => a.id !== id),
      )
      if (!writeTombstones(key, [...readTombstones(key), id])) setStorageFull(true)
      dbDeleteAnnotation(id, key).catch((err) => console.warn('[useAnnotations] disk delete failed:', err))
    },
    [saveList],
  )

  const clearAll = useCallback(() => {
    const key = keyRef.current
    const ids = readCache(key).map((a) => a.id)
    saveList(key, [])
    if (!writeTombstones(key, [...readTombstones(key), ...ids])) setStorageFull(true)
    for (const id of ids) {
      dbDeleteAnnotation(id, key).catch((err) => console.warn('[useAnnotations] disk clear failed:', err))
    }
  }, [saveList])

  return { items, add, update, remove, clearAll, hydrated: hydratedKey === docKey, storageFull }
}
