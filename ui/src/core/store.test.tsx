import { act, render, renderHook } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { deferred } from '@/test/deferred'
import {
  NOT_STARTED,
  STALE,
  createStore,
  debounced,
  latestOnly,
  shallowEqual,
  trackBusy,
  useBusy,
  useStore,
  type BusyState,
  type Store,
} from './store'

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('update and subscribe', () => {
  it.each([
    ['a change tells each subscriber once', (s: { n: number }) => ({ n: s.n + 1 }), 1],
    ['the same state tells nobody', (s: { n: number }) => s, 0],
    ['a new record with the same contents is a change', (s: { n: number }) => ({ ...s }), 1],
  ])('%s', (_name, transition, calls) => {
    const store = createStore({ n: 1 })
    const a = vi.fn()
    const b = vi.fn()
    store.subscribe(a)
    store.subscribe(b)
    store.update(transition)
    expect(a).toHaveBeenCalledTimes(calls)
    expect(b).toHaveBeenCalledTimes(calls)
  })

  it('a subscriber reads the new state; one that left or threw does not silence the others', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const store = createStore({ n: 0 }, { label: 'things' })
    const seen: number[] = []
    store.subscribe(() => {
      throw new Error('boom')
    })
    const leave = store.subscribe(() => seen.push(-1))
    store.subscribe(() => seen.push(store.get().n))
    leave()
    leave()
    store.update((s) => ({ n: s.n + 1 }))
    store.update((s) => ({ n: s.n + 1 }))
    expect(seen).toEqual([1, 2])
    expect(warn).toHaveBeenCalledWith('[things] listener failed:', expect.any(Error))
  })

  it('start runs with the first subscriber and its stop when the last leaves, again on the next one', () => {
    const stop = vi.fn()
    const start = vi.fn((store: Store<number>) => {
      store.update(() => 7)
      return stop
    })
    const store = createStore(0, { start })
    const heard = vi.fn()
    const first = store.subscribe(heard)
    const second = store.subscribe(() => undefined)
    expect(start).toHaveBeenCalledTimes(1)
    expect(heard).toHaveBeenCalledTimes(1) // the first subscriber hears what start found
    first()
    expect(stop).not.toHaveBeenCalled()
    second()
    second()
    expect(stop).toHaveBeenCalledTimes(1)
    store.subscribe(() => undefined)
    expect(start).toHaveBeenCalledTimes(2)
  })
})

describe('persistence', () => {
  function persisted() {
    const now = vi.fn()
    const later = vi.fn()
    const store = createStore({ n: 0 }, { persist: { now, later, delayMs: 500 } })
    const bump = () => store.update((s) => ({ n: s.n + 1 }))
    return { store, now, later, bump }
  }

  it('a burst writes at once every time and once later, 500 ms after its last change, with the final state', async () => {
    vi.useFakeTimers()
    const { now, later, bump } = persisted()
    for (let i = 0; i < 10; i++) {
      bump()
      await vi.advanceTimersByTimeAsync(100)
    }
    expect(now).toHaveBeenCalledTimes(10)
    expect(now).toHaveBeenLastCalledWith({ n: 10 })
    await vi.advanceTimersByTimeAsync(399)
    expect(later).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(later.mock.calls).toEqual([[{ n: 10 }]])
  })

  it.each([
    ['flush writes the pending state at once and nothing after', (s: Store<{ n: number }>) => s.flush(), 1],
    ['cancel drops the pending write', (s: Store<{ n: number }>) => s.cancel(), 0],
  ])('%s', async (_name, act, writes) => {
    vi.useFakeTimers()
    const { store, later, bump } = persisted()
    bump()
    bump()
    act(store)
    expect(later).toHaveBeenCalledTimes(writes)
    await vi.advanceTimersByTimeAsync(5000)
    expect(later).toHaveBeenCalledTimes(writes)
    if (writes) expect(later).toHaveBeenCalledWith({ n: 2 })
  })

  it('a state that came from storage is neither written nor scheduled, but is announced', async () => {
    vi.useFakeTimers()
    const { store, now, later } = persisted()
    const heard = vi.fn()
    store.subscribe(heard)
    store.update(() => ({ n: 5 }), { persist: false })
    store.flush()
    await vi.advanceTimersByTimeAsync(5000)
    expect(now).not.toHaveBeenCalled()
    expect(later).not.toHaveBeenCalled()
    expect(heard).toHaveBeenCalledTimes(1)
  })

  it('without restart the write goes out after the first schedule of a burst, with the last value', async () => {
    vi.useFakeTimers()
    const write = vi.fn()
    const delayed = debounced<string>(400, write, { restart: false })
    delayed.schedule('a')
    await vi.advanceTimersByTimeAsync(300)
    delayed.schedule('b')
    expect(delayed.pending).toBe(true)
    await vi.advanceTimersByTimeAsync(100)
    expect(write.mock.calls).toEqual([['b']])
    expect(delayed.pending).toBe(false)
  })
})

describe('useStore', () => {
  it('renders again only when the selected slice changes', () => {
    const store = createStore({ a: 1, b: 1 })
    let renders = 0
    function A() {
      renders++
      return <span>{useStore(store, (s) => s.a)}</span>
    }
    const view = render(<A />)
    act(() => store.update((s) => ({ ...s, b: s.b + 1 })))
    expect(renders).toBe(1)
    act(() => store.update((s) => ({ ...s, a: 5 })))
    expect(renders).toBe(2)
    expect(view.container.textContent).toBe('5')
  })

  it('a slice made anew each time stays put under its equality; a new selector reads again', () => {
    const store = createStore({ items: ['x'], other: 0 })
    let renders = 0
    const { result, rerender } = renderHook(
      ({ prefix }) => {
        renders++
        return useStore(store, (s) => ({ items: s.items, label: `${prefix}${s.items.length}` }), shallowEqual)
      },
      { initialProps: { prefix: '#' } },
    )
    const first = result.current
    act(() => store.update((s) => ({ ...s, other: 1 })))
    expect(renders).toBe(1)
    rerender({ prefix: '#' })
    expect(result.current).toBe(first)
    rerender({ prefix: 'n=' })
    expect(result.current).toEqual({ items: ['x'], label: 'n=1' })
  })

  it('follows a change of store', () => {
    const one = createStore('one')
    const two = createStore('two')
    const { result, rerender } = renderHook(({ store }) => useStore(store), { initialProps: { store: one } })
    rerender({ store: two })
    expect(result.current).toBe('two')
    act(() => one.update(() => 'changed'))
    expect(result.current).toBe('two')
  })
})

describe('latestOnly', () => {
  it('an older answer that arrives after a newer call is dropped', async () => {
    const latest = latestOnly()
    const older = deferred<string>()
    const newer = deferred<string>()
    const first = latest.run(() => older.promise)
    const second = latest.run(() => newer.promise)
    newer.resolve('new')
    older.resolve('old')
    expect(await first).toBe(STALE)
    expect(await second).toBe('new')
  })

  it.each([
    ['a current failure rejects', false, 'rejects'],
    ['a failure after drop is dropped with it', true, STALE],
  ])('%s', async (_name, drop, expected) => {
    const latest = latestOnly()
    const call = deferred<string>()
    const answer = latest.run(() => call.promise)
    if (drop) latest.drop()
    call.reject('store busy')
    if (expected === 'rejects') await expect(answer).rejects.toBe('store busy')
    else expect(await answer).toBe(expected)
  })
})

describe('busy and error', () => {
  type Loaded = BusyState & { items: string[] }
  const start = (): Store<Loaded> => createStore<Loaded>({ ...NOT_STARTED, items: [] })
  const state = (store: Store<Loaded>) => {
    const { busy, error, settled, items } = store.get()
    return { busy, error, settled, items }
  }

  it('runs through busy to settled, landing the answer in the change that ends the call', async () => {
    const store = start()
    const seen: Loaded[] = []
    store.subscribe(() => seen.push(store.get()))
    const call = deferred<string[]>()
    const done = trackBusy(
      store,
      () => call.promise,
      (s, items) => ({ ...s, items }),
    )
    expect(state(store)).toEqual({ busy: true, error: null, settled: false, items: [] })
    call.resolve(['a'])
    expect(await done).toEqual({ ok: true, value: ['a'] })
    expect(state(store)).toEqual({ busy: false, error: null, settled: true, items: ['a'] })
    expect(seen).toHaveLength(2)
  })

  it('keeps a failure until the next call starts, and is busy until every overlapping call ended', async () => {
    const store = start()
    expect(await trackBusy(store, () => Promise.reject('disk full'))).toEqual({ ok: false, error: 'disk full' })
    expect(state(store)).toMatchObject({ busy: false, error: 'disk full', settled: true })
    const a = deferred<string[]>()
    const b = deferred<string[]>()
    const first = trackBusy(store, () => a.promise)
    expect(state(store)).toMatchObject({ busy: true, error: null })
    const second = trackBusy(store, () => b.promise)
    a.resolve([])
    await first
    expect(state(store).busy).toBe(true)
    b.reject('late failure')
    await second
    expect(state(store)).toMatchObject({ busy: false, error: 'late failure' })
  })

  it('useBusy shows the component its own call', async () => {
    const call = deferred<number>()
    const { result } = renderHook(() => useBusy())
    let done!: Promise<unknown>
    act(() => {
      done = result.current.run(() => call.promise)
    })
    expect(result.current.busy).toBe(true)
    await act(async () => {
      call.reject('offline')
      await done
    })
    expect(result.current).toMatchObject({ busy: false, error: 'offline', settled: true })
  })
})
