import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import type { Annotation } from './annotationEngine'
import { TOMBSTONE_LIMIT, migrateLegacyMeta, useAnnotations } from './useAnnotations'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const ann = (id: string): Annotation => ({ id, start: 0, end: 1, type: 'highlight', color: {} })

let meta: Map<string, string>
let rows: Map<string, { payload: Annotation; deleted: boolean }>

beforeEach(() => {
  localStorage.clear()
  bridge.reset()
  meta = new Map()
  rows = new Map()
  bridge.on('db_get_meta', ({ key }) => meta.get(key as string) ?? null)
  bridge.on('db_set_meta', ({ key, value }) => {
    meta.set(key as string, value as string)
    return null
  })
  bridge.on('db_put_annotation', ({ id, payload }) => {
    rows.set(id as string, { payload: JSON.parse(payload as string), deleted: false })
    return null
  })
  bridge.on('db_delete_annotation', ({ id }) => {
    rows.set(id as string, { payload: rows.get(id as string)?.payload ?? ({} as Annotation), deleted: true })
    return null
  })
  bridge.on('db_annotations', () => ({
    items: [...rows.values()].filter((r) => !r.deleted).map((r) => r.payload),
    deleted: [...rows.entries()].filter(([, r]) => r.deleted).map(([id]) => id),
  }))
})

describe('useAnnotations', () => {
  it('merges cache and store: tombstones from the store win, local-only items are put', async () => {
    localStorage.setItem('doc', JSON.stringify([ann('local'), ann('gone'), { start: 1 }]))
    rows.set('server', { payload: ann('server'), deleted: false })
    rows.set('gone', { payload: ann('gone'), deleted: true })
    const { result } = renderHook(() => useAnnotations('doc'))
    await waitFor(() => expect(result.current.hydrated).toBe(true))
    const ids = result.current.items.map((a) => a.id)
    expect(ids.slice(0, 1)).toEqual(['local'])
    expect(ids[1]).toMatch(/^legacy-[0-9a-z]{8}-/) // the entry without id got one
    expect(ids[2]).toBe('server')
    expect(rows.get('local')?.deleted).toBe(false)
    expect(JSON.parse(localStorage.getItem('doc:deleted')!)).toEqual(['gone'])
  })

  it('keeps only the last 300 tombstones in the cache', async () => {
    const { result } = renderHook(() => useAnnotations('doc'))
    await waitFor(() => expect(result.current.hydrated).toBe(true))
    act(() => {
      for (let i = 0; i < TOMBSTONE_LIMIT + 5; i++) result.current.remove(`id${i}`)
    })
    const tombs = JSON.parse(localStorage.getItem('doc:deleted')!)
    expect(tombs).toHaveLength(TOMBSTONE_LIMIT)
    expect(tombs[0]).toBe('id5')
    await waitFor(() => expect(rows.size).toBe(TOMBSTONE_LIMIT + 5))
  })

  it('moves a legacy cache under the new key and drops both legacy entries', async () => {
    localStorage.setItem('old', JSON.stringify([ann('a')]))
    localStorage.setItem('old:deleted', JSON.stringify(['b']))
    const { result } = renderHook(() => useAnnotations('new', 'old'))
    expect(result.current.items.map((a) => a.id)).toEqual(['a'])
    expect(localStorage.getItem('old')).toBeNull()
    expect(localStorage.getItem('old:deleted')).toBeNull()
    expect(JSON.parse(localStorage.getItem('new:deleted')!)).toEqual(['b'])
  })
})

describe('migrateLegacyMeta', () => {
  it.each([
    ['every put and delete succeeds', null, ''],
    ['a put fails', 'db_put_annotation', 'kept'],
    ['a delete fails', 'db_delete_annotation', 'kept'],
  ])('%s', async (_, failing, expected) => {
    const legacy = JSON.stringify({ items: [ann('x'), { noId: true }], deleted: ['y'] })
    meta.set('ann:doc', legacy)
    if (failing) bridge.on(failing, () => Promise.reject('disk full'))
    await migrateLegacyMeta('doc').catch(() => undefined)
    expect(meta.get('ann:doc')).toBe(expected === 'kept' ? legacy : '')
    if (!failing) expect([...rows.keys()].sort()).toEqual(['x', 'y'])
  })
})
