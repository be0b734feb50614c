import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import type { Annotation } from './annotationEngine'
import { HISTORY_LIMIT, useNoteAnnotations } from './useNoteAnnotations'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const ann = (id: string): Annotation => ({ id, start: 0, end: 1, type: 'highlight', color: {} })
let files: Map<string, string | Promise<string | null>>

beforeEach(() => {
  vi.useFakeTimers()
  bridge.reset()
  files = new Map()
  bridge.on('un_sidecar_read', ({ path }) => {
    const f = files.get(path as string)
    if (f === 'EACCES') return Promise.reject('Permission denied (os error 13)')
    return f ?? null
  })
  bridge.on('un_sidecar_write', ({ path, json }) => (files.set(path as string, json as string), null))
})
afterEach(() => vi.useRealTimers())

async function open(path: string | null) {
  const hook = renderHook(({ p }) => useNoteAnnotations(p), { initialProps: { p: path } })
  await act(() => vi.advanceTimersByTimeAsync(0))
  return hook
}

const writes = () => bridge.calls('un_sidecar_write')

describe('reading', () => {
  it.each([
    ['no file', undefined],
    ['a JSON array', '[]'],
    ['an object with other keys', '{"view":{"zoom":2},"annotations":"x"}'],
  ])('%s reads as an empty, writable file', async (_, text) => {
    if (text !== undefined) files.set('a.md', text)
    const { result } = await open('a.md')
    expect(result.current.hydrated).toBe(true)
    expect(result.current.items).toEqual([])
    act(() => result.current.add(ann('x')))
    await act(() => vi.advanceTimersByTimeAsync(450))
    expect(JSON.parse(files.get('a.md') as string)).toMatchObject({ version: 1, annotations: [{ id: 'x' }] })
  })

  it.each([
    ['a text that does not parse', '{broken', 'JSON'],
    ['a read that fails', 'EACCES', 'Permission denied (os error 13)'],
  ])('%s leaves the file alone and reports why', async (_, text, error) => {
    files.set('a.md', text)
    const { result, rerender } = await open('a.md')
    expect(result.current.hydrated).toBe(false)
    expect(result.current.readError).toContain(error)
    act(() => result.current.add(ann('x')))
    await act(() => result.current.flush())
    rerender({ p: 'b.md' })
    rerender({ p: 'a.md' })
    rerender({ p: 'b.md' })
    await act(() => vi.advanceTimersByTimeAsync(1000))
    expect(writes()).toHaveLength(0)
    expect(files.get('a.md')).toBe(text)
  })

  it('writes nothing when the path changes before the read answered', async () => {
    let answer: (t: string | null) => void = () => undefined
    files.set('a.md', new Promise((r) => (answer = r)))
    const { rerender } = renderHook(({ p }) => useNoteAnnotations(p), { initialProps: { p: 'a.md' as string } })
    rerender({ p: 'b.md' })
    answer('{"annotations":[{"id":"keep"}]}')
    await act(() => vi.advanceTimersByTimeAsync(1000))
    expect(writes()).toHaveLength(0)
  })
})

describe('writing', () => {
  it('coalesces twelve quick changes into one write', async () => {
    const { result } = await open('a.md')
    for (let i = 0; i < 12; i++) {
      act(() => result.current.add(ann(`a${i}`)))
      await act(() => vi.advanceTimersByTimeAsync(30))
    }
    await act(() => vi.advanceTimersByTimeAsync(450))
    expect(writes()).toHaveLength(1)
  })

  it('writes the first note at once when the path changes, and only when it changed', async () => {
    const { result, rerender } = await open('a.md')
    act(() => result.current.setDrawings([{ id: 'd', kind: 'rect', color: '#000', createdAt: 1 }]))
    await act(() => vi.advanceTimersByTimeAsync(100))
    rerender({ p: 'b.md' })
    expect(writes()).toEqual([{ path: 'a.md', json: expect.stringContaining('"id":"d"') }])
    await act(() => vi.advanceTimersByTimeAsync(0))
    rerender({ p: 'a.md' })
    await act(() => vi.advanceTimersByTimeAsync(1000))
    expect(writes()).toHaveLength(1) // b.md was never changed
  })

  it('writes nothing after a discard (the note is being deleted)', async () => {
    const { result, rerender, unmount } = await open('a.md')
    act(() => result.current.add(ann('x')))
    act(() => result.current.discard())
    rerender({ p: null })
    unmount()
    await act(() => vi.advanceTimersByTimeAsync(1000))
    expect(writes()).toHaveLength(0)
  })

  it('writes what is pending when the page is left', async () => {
    const { result, unmount } = await open('a.md')
    act(() => result.current.add(ann('x')))
    unmount()
    expect(writes()).toHaveLength(1)
  })
})

describe('history', () => {
  it(`keeps the last ${HISTORY_LIMIT} states and redoes what was undone`, async () => {
    const { result } = await open('a.md')
    for (let i = 0; i < HISTORY_LIMIT + 1; i++) act(() => result.current.add(ann(`a${i}`)))
    let undone = 0
    while (result.current.canUndo) {
      act(() => result.current.undo())
      undone++
    }
    expect(undone).toBe(HISTORY_LIMIT)
    expect(result.current.items.map((a) => a.id)).toEqual(['a0'])
    expect(result.current.epoch).toBe(HISTORY_LIMIT)
    act(() => result.current.redo())
    expect(result.current.items).toHaveLength(2)
    act(() => result.current.add(ann('new')))
    expect(result.current.canRedo).toBe(false)
  })
})
