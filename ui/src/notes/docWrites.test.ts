import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { startDocWrites, type DocWrites } from './docWrites'
import { AUTOSAVE_MS, createOpenDocs, edited, opened, type OpenDocs } from './openDocs'
import type { Store } from '@/core/store'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

// Writes answer when the test says so, in any order: the native side runs them on a pool.
let held: { path: string; content: string; answer: (ok: boolean) => void }[]
let disk: Map<string, string>
let store: Store<OpenDocs>
let writes: DocWrites
let failed: unknown[]

beforeEach(() => {
  vi.useFakeTimers()
  bridge.reset()
  held = []
  disk = new Map()
  failed = []
  bridge.on(
    'un_write',
    ({ path, content }) =>
      new Promise((resolve, reject) =>
        held.push({
          path: path as string,
          content: content as string,
          answer: (ok) => {
            if (!ok) return reject('No space left on device (os error 28)')
            disk.set(path as string, content as string)
            resolve({ modified: 2, size: 1 })
          },
        }),
      ),
  )
  bridge.on('un_snapshot', () => null)
  store = createOpenDocs()
  store.update((s) => opened(opened(s, 'a.md', 'v0', null), 'b.md', 'v0', null))
  writes = startDocWrites(store, { onFailed: (_, err) => failed.push(err) })
})
afterEach(() => {
  writes.stop()
  vi.useRealTimers()
})

const edit = (path: string, text: string) => store.update((s) => edited(s, path, text))
const answer = async (ok = true) => {
  held.shift()!.answer(ok)
  await vi.advanceTimersByTimeAsync(0)
}
const sent = () => bridge.calls('un_write').map((c) => `${c.path as string}=${c.content as string}`)

describe('document writes', () => {
  it('writes after the last edit of a burst, each document on its own delay', async () => {
    edit('a.md', 'a1')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS - 500)
    edit('a.md', 'a2')
    edit('b.md', 'b1')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS - 1)
    expect(sent()).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(sent()).toEqual(['a.md=a2', 'b.md=b1'])
  })

  it('keeps one write of a document under way, so the newest text lands last', async () => {
    edit('a.md', 'a1')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS)
    edit('a.md', 'a2')
    const saved = writes.writeNow('a.md', 'always')
    expect(sent()).toEqual(['a.md=a1'])
    await answer()
    expect(sent()).toEqual(['a.md=a1', 'a.md=a2'])
    await answer()
    await expect(saved).resolves.toBe(true)
    expect(disk.get('a.md')).toBe('a2')
    expect(store.get().docs['a.md'].savedText).toBe('a2')
    expect(bridge.calls('un_snapshot')).toEqual([
      { path: 'a.md', content: 'a1' },
      { path: 'a.md', content: 'a2' },
    ])
  })

  it('answers a failed write with false, reports it and keeps the text unsaved', async () => {
    edit('a.md', 'a1')
    const saved = writes.writeNow('a.md', 'never')
    await answer(false)
    await expect(saved).resolves.toBe(false)
    expect(failed).toEqual(['No space left on device (os error 28)'])
    expect(store.get().docs['a.md'].savedText).toBe('v0')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS * 2)
    expect(sent()).toHaveLength(1)
  })

  it('is idle for a path only once its write under way has landed', async () => {
    edit('a.md', 'a1')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS)
    const quiet = { a: false, b: false }
    void writes.idle((p) => p === 'a.md').then(() => (quiet.a = true))
    void writes.idle((p) => p === 'b.md').then(() => (quiet.b = true))
    await vi.advanceTimersByTimeAsync(0)
    expect(quiet).toEqual({ a: false, b: true })
    await answer()
    expect(quiet.a).toBe(true)
  })

  it('on leaving sends every unsaved text at once and nothing after', async () => {
    edit('a.md', 'a1')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS)
    edit('a.md', 'a2')
    edit('b.md', 'b1')
    writes.leave()
    expect(sent()).toEqual(['a.md=a1', 'a.md=a2', 'b.md=b1'])
    await vi.advanceTimersByTimeAsync(AUTOSAVE_MS * 2)
    expect(sent()).toHaveLength(3)
  })
})
