// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, renderHook } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import {
  addCollectionItem,
  getCollectionItems,
  hydrateCollection,
  removeCollectionItem,
  resetCollectionsForTest,
  subscribeCollection,
  upsertCollectionItem,
  useCollection,
  patchCollectionItem,
} from './localCollections'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const NAME = 'events:u1'
const COL = `col:${NAME}`
const TOMB = `coltomb:${NAME}`

let meta: Map<string, string>

function answerFromMeta() {
  bridge.on('db_get_meta', ({ key }) => meta.get(key as string) ?? null)
  bridge.on('db_set_meta', ({ key, value }) => {
    meta.set(key as string, value as string)
    return null
  })
}

const rec = (id: string, extra: Record<string, unknown> = {}) => ({ id, title: id, ...extra })
const local = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null') as unknown
const stored = (key: string) => JSON.parse(meta.get(key) ?? 'null') as unknown
const ids = (list: readonly { id: string }[]) => list.map((r) => r.id)
const writes = (key: string) => bridge.calls('db_set_meta').filter((a) => a.key === key)

/** A page reload: the in-memory registry goes, browser storage stays. */
function reload() {
  resetCollectionsForTest()
}

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  bridge.reset()
  meta = new Map()
  answerFromMeta()
  reload()
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

interface Case {
  name: string
  run: () => Promise<void>
}

const CASES: Case[] = [
  {
    name: 'a stored tombstone wins over the stored record after browser storage is cleared',
    async run() {
      meta.set(COL, JSON.stringify([rec('a'), rec('b')]))
      meta.set(TOMB, JSON.stringify(['a']))
      await hydrateCollection(NAME)
      expect(ids(getCollectionItems(NAME))).toEqual(['b'])
      expect(local(TOMB)).toEqual(['a'])
    },
  },
  {
    name: 'browser storage cleared: hydration restores records and tombstones and rewrites the local copy',
    async run() {
      meta.set(COL, JSON.stringify([rec('a'), rec('b')]))
      meta.set(TOMB, JSON.stringify(['gone']))
      await hydrateCollection(NAME)
      expect(ids(getCollectionItems(NAME))).toEqual(['a', 'b'])
      expect(local(COL)).toEqual([rec('a'), rec('b')])
      expect(local(TOMB)).toEqual(['gone'])
      expect(bridge.calls('db_set_meta')).toEqual([])
    },
  },
  {
    name: 'a record in both copies keeps its local contents',
    async run() {
      localStorage.setItem(COL, JSON.stringify([rec('a', { title: 'local' })]))
      meta.set(COL, JSON.stringify([rec('a', { title: 'stored' }), rec('b')]))
      await hydrateCollection(NAME)
      expect(getCollectionItems(NAME)).toEqual([rec('a', { title: 'local' }), rec('b')])
    },
  },
  {
    name: 'a stored record without id is ignored',
    async run() {
      meta.set(COL, JSON.stringify([{ title: 'no id' }, rec('b')]))
      await hydrateCollection(NAME)
      expect(getCollectionItems(NAME)).toEqual([rec('b')])
    },
  },
  {
    name: 'ten changes within 100 ms make one meta write per kind, 500 ms after the last, with the final state',
    async run() {
      await hydrateCollection(NAME)
      for (let i = 0; i < 10; i++) {
        addCollectionItem(NAME, { id: `r${i}`, title: `t${i}` })
        if (i % 3 === 0) removeCollectionItem(NAME, `r${i}`)
        if (i < 9) await vi.advanceTimersByTimeAsync(10)
      }
      await vi.advanceTimersByTimeAsync(499)
      expect(writes(COL)).toHaveLength(0)
      await vi.advanceTimersByTimeAsync(1)
      expect(writes(COL)).toHaveLength(1)
      expect(writes(TOMB)).toHaveLength(1)
      expect(ids(stored(COL) as { id: string }[])).toEqual(['r1', 'r2', 'r4', 'r5', 'r7', 'r8'])
      expect(stored(TOMB)).toEqual(['r0', 'r3', 'r6', 'r9'])
    },
  },
  {
    name: '2,001 deletions keep the last 2,000: the first deleted id is no longer protected',
    async run() {
      await hydrateCollection(NAME)
      for (let i = 0; i < 2001; i++) removeCollectionItem(NAME, `d${i}`)
      await vi.advanceTimersByTimeAsync(500)
      const tombs = stored(TOMB) as string[]
      expect(tombs).toHaveLength(2000)
      expect(tombs[0]).toBe('d1')
      expect(tombs.at(-1)).toBe('d2000')
      // a stale stored copy of the first record comes back after a reload with emptied storage
      meta.set(COL, JSON.stringify([rec('d0'), rec('d1')]))
      localStorage.clear()
      reload()
      await hydrateCollection(NAME)
      expect(ids(getCollectionItems(NAME))).toEqual(['d0'])
    },
  },
  {
    name: 'an id deleted, then upserted, leaves the tombstones and the shortened list is persisted',
    async run() {
      await hydrateCollection(NAME)
      addCollectionItem(NAME, rec('a'))
      removeCollectionItem(NAME, 'b')
      removeCollectionItem(NAME, 'a')
      await vi.advanceTimersByTimeAsync(500)
      expect(stored(TOMB)).toEqual(['b', 'a'])
      upsertCollectionItem(NAME, 'a', { title: 'back' })
      expect(local(TOMB)).toEqual(['b'])
      await vi.advanceTimersByTimeAsync(500)
      expect(stored(TOMB)).toEqual(['b'])
      expect(stored(COL)).toEqual([{ title: 'back', id: 'a' }])
    },
  },
  {
    name: 'useCollection with no name: empty, not loading, no storage access',
    async run() {
      const getItem = vi.spyOn(Storage.prototype, 'getItem')
      const { result } = renderHook(() => useCollection(undefined))
      await vi.advanceTimersByTimeAsync(1000)
      expect(result.current).toEqual({ items: [], loading: false })
      expect(getItem).not.toHaveBeenCalled()
      expect(bridge.invoke).not.toHaveBeenCalled()
    },
  },
  {
    name: 'a change made during hydration survives; the stored records new to it follow behind',
    async run() {
      let answer: (text: string | null) => void = () => undefined
      bridge.on('db_get_meta', ({ key }) =>
        key === COL ? new Promise<string | null>((resolve) => (answer = resolve)) : null,
      )
      const hydration = hydrateCollection(NAME)
      addCollectionItem(NAME, rec('new'))
      answer(JSON.stringify([rec('old')]))
      await hydration
      expect(ids(getCollectionItems(NAME))).toEqual(['new', 'old'])
      await vi.advanceTimersByTimeAsync(500)
      expect(ids(stored(COL) as { id: string }[])).toEqual(['new', 'old'])
    },
  },
]

describe('localCollections', () => {
  // 2,001 deletions rewrite the growing local tombstone list each time: about 10 s alone, several
  // times that on a machine busy with the other suites
  it.each(CASES.map((c) => [c.name, c] as const))(
    '%s',
    async (_name, c) => {
      await c.run()
    },
    120_000,
  )

  it('the first render holds the local copy while the bridge never answers', () => {
    localStorage.setItem(COL, JSON.stringify([rec('a'), rec('b')]))
    bridge.on('db_get_meta', () => new Promise(() => undefined))
    const { result } = renderHook(() => useCollection(NAME))
    expect(ids(result.current.items)).toEqual(['a', 'b'])
    expect(result.current.loading).toBe(true)
  })

  it('the hook follows changes and ends loading when hydration ends', async () => {
    meta.set(COL, JSON.stringify([rec('s')]))
    const { result } = renderHook(() => useCollection(NAME))
    expect(result.current.loading).toBe(true)
    await vi.advanceTimersByTimeAsync(0)
    expect(result.current).toEqual({ items: [rec('s')], loading: false })
    act(() => patchCollectionItem(NAME, 's', { title: 'patched', id: 'ignored' }))
    expect(result.current.items).toEqual([{ id: 's', title: 'patched' }])
  })

  it.each([
    ['an add that lifts a tombstone', () => addCollectionItem(NAME, rec('gone'))],
    ['an upsert that lifts a tombstone', () => upsertCollectionItem(NAME, 'gone', { title: 'back' })],
    ['a removal', () => removeCollectionItem(NAME, 'a')],
  ])('%s changes items and tombstones and tells each subscriber once', async (_name, change) => {
    localStorage.setItem(COL, JSON.stringify([rec('a')]))
    localStorage.setItem(TOMB, JSON.stringify(['gone']))
    await hydrateCollection(NAME)
    const heard = vi.fn()
    subscribeCollection(NAME, heard)
    const tombsBefore = local(TOMB)
    change()
    expect(heard).toHaveBeenCalledTimes(1)
    expect(local(TOMB)).not.toEqual(tombsBefore)
  })

  it('unreadable local JSON starts empty; a failed meta write is logged and not retried', async () => {
    localStorage.setItem(COL, '{oops')
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.on('db_set_meta', () => {
      throw 'disk full'
    })
    await hydrateCollection(NAME)
    expect(getCollectionItems(NAME)).toEqual([])
    addCollectionItem(NAME, rec('a'))
    await vi.advanceTimersByTimeAsync(5000)
    expect(writes(COL)).toHaveLength(1)
    expect(error).toHaveBeenCalledWith(`[localCollections] disk save failed for ${NAME}:`, 'disk full')
  })

  describe('the mend: no meta write before the durable copy is read', () => {
    it('a read that rejects once holds the writes until the retry succeeds, then one write carries both', async () => {
      meta.set(COL, JSON.stringify([rec('stored')]))
      meta.set(TOMB, JSON.stringify(['old']))
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
      let failures = 1
      bridge.on('db_get_meta', ({ key }) => {
        if (key === COL && failures-- > 0) throw 'store busy'
        return meta.get(key as string) ?? null
      })
      const { result } = renderHook(() => useCollection(NAME))
      await vi.advanceTimersByTimeAsync(0)
      expect(result.current.loading).toBe(false)
      expect(error).toHaveBeenCalledWith(`[localCollections] hydrate failed for ${NAME}:`, 'store busy')
      expect(ids(result.current.items)).toEqual([])

      // the next change retries the read; until it succeeds nothing of this collection is written
      failures = 1
      addCollectionItem(NAME, rec('new'))
      removeCollectionItem(NAME, 'x')
      expect(local(COL)).toEqual([rec('new')]) // the local copy is written at once
      await vi.advanceTimersByTimeAsync(5000)
      expect(writes(COL)).toHaveLength(0)
      expect(writes(TOMB)).toHaveLength(0)
      expect(meta.get(COL)).toBe(JSON.stringify([rec('stored')]))

      addCollectionItem(NAME, rec('newer'))
      await vi.advanceTimersByTimeAsync(0)
      expect(ids(result.current.items)).toEqual(['new', 'newer', 'stored'])
      await vi.advanceTimersByTimeAsync(500)
      expect(writes(COL)).toHaveLength(1)
      expect(ids(stored(COL) as { id: string }[])).toEqual(['new', 'newer', 'stored'])
      expect(writes(TOMB)).toHaveLength(1)
      expect(stored(TOMB)).toEqual(['x', 'old'])
    })

    it('a write that comes due while the read is slow is held, and goes out when the read ends', async () => {
      meta.set(COL, JSON.stringify([rec('stored')]))
      let answer: () => void = () => undefined
      bridge.on(
        'db_get_meta',
        ({ key }) =>
          new Promise((resolve) => {
            if (key === COL) answer = () => resolve(meta.get(COL))
            else resolve(null)
          }),
      )
      const hydration = hydrateCollection(NAME)
      addCollectionItem(NAME, rec('a'))
      await vi.advanceTimersByTimeAsync(2000)
      expect(writes(COL)).toHaveLength(0)
      answer()
      await hydration
      expect(writes(COL)).toHaveLength(1)
      expect(ids(stored(COL) as { id: string }[])).toEqual(['a', 'stored'])
    })

    it.each([
      ['tombstones', JSON.stringify([rec('kept'), rec('gone')]), '{broken', ['kept', 'gone', 'a'], []],
      ['records', '{broken', JSON.stringify(['gone']), ['a'], ['gone']],
    ])('unreadable stored %s cost nothing of the other document', async (_what, items, tombs, after, tombsAfter) => {
      meta.set(COL, items)
      meta.set(TOMB, tombs)
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
      await hydrateCollection(NAME)
      expect(error).toHaveBeenCalledWith(`[localCollections] hydrate failed for ${NAME}:`, expect.any(SyntaxError))
      addCollectionItem(NAME, rec('a'))
      await vi.advanceTimersByTimeAsync(500)
      expect(ids(stored(COL) as { id: string }[])).toEqual(after)
      expect(local(TOMB) ?? []).toEqual(tombsAfter)
    })

    it('a stored text that does not parse counts as read and is replaced', async () => {
      meta.set(COL, '{broken')
      vi.spyOn(console, 'error').mockImplementation(() => undefined)
      await hydrateCollection(NAME)
      addCollectionItem(NAME, rec('a'))
      await vi.advanceTimersByTimeAsync(500)
      expect(stored(COL)).toEqual([rec('a')])
    })
  })
})
