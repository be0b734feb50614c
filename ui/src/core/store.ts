// Page state in one shape. A store holds one immutable value and changes only through transitions
// (state → next state); every change is heard once by every subscriber, components read a slice of
// it through `useStore`, and a store may mirror its value into storage: at once on every change (the
// browser-local copy) and once after a quiet spell (the durable copy).
//
// Contract
// - `update(transition)`: the transition answers the next state, never edits the one it is given. A
//   transition that answers the same value (Object.is) is no change: nothing is written, nobody is
//   told. Subscribers are called synchronously, after the state is set and its immediate write made.
// - A subscriber that throws is logged ("[<label>] listener failed:") and the others are still told.
// - `start` runs when the first subscriber arrives and its answer when the last one leaves, so a
//   store that watches something (a timer, an event) watches it only while someone listens.
// - Everything runs on the page's script thread.

import { useCallback, useRef, useState, useSyncExternalStore } from 'react'

export type Listener = () => void
export type Transition<S> = (state: S) => S

export interface ReadableStore<S> {
  get(): S
  /** Adds a listener; answers the function that removes it (calling it twice is harmless). */
  subscribe(listener: Listener): () => void
}

export interface UpdateOptions {
  /** False for a state that came from the storage itself: it is not written back. */
  persist?: boolean
}

export interface Store<S> extends ReadableStore<S> {
  update(transition: Transition<S>, options?: UpdateOptions): void
  /** Makes the pending delayed write now (nothing when none is pending). */
  flush(): void
  /** Drops the pending delayed write. */
  cancel(): void
}

export interface Persistence<S> {
  /** Written at once on every change. */
  now?: (state: S) => void
  /** Written `delayMs` after the last change of a burst, with the state as it is then. */
  later?: (state: S) => void
  delayMs?: number
}

export interface StoreOptions<S> {
  /** The store's name in diagnostics. */
  label?: string
  /** Called when the first subscriber arrives; answers what to call when the last one leaves. */
  start?: (store: Store<S>) => () => void
  persist?: Persistence<S>
}

export function createStore<S>(initial: S, options: StoreOptions<S> = {}): Store<S> {
  const { label = 'store', start, persist } = options
  let state = initial
  const listeners = new Set<Listener>()
  let stop: (() => void) | null = null
  const later = persist?.later
  const delayed = later ? debounced<void>(persist?.delayMs ?? 0, () => later(state)) : null

  const store: Store<S> = {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener)
      if (listeners.size === 1 && start) stop = start(store)
      let subscribed = true
      return () => {
        if (!subscribed) return
        subscribed = false
        listeners.delete(listener)
        if (listeners.size === 0 && stop) {
          const end = stop
          stop = null
          end()
        }
      }
    },
    update(transition, { persist: write = true } = {}) {
      const next = transition(state)
      if (Object.is(next, state)) return
      state = next
      if (write) {
        persist?.now?.(state)
        delayed?.schedule()
      }
      for (const listener of [...listeners]) {
        try {
          listener()
        } catch (err) {
          console.warn(`[${label}] listener failed:`, err)
        }
      }
    },
    flush: () => delayed?.flush(),
    cancel: () => delayed?.cancel(),
  }
  return store
}

// ---- delayed writes -------------------------------------------------------------------------------

export interface Debounced<A> {
  /** Schedules a write of `value`; a write already pending takes the newer value instead. */
  schedule(value: A): void
  /** Makes the pending write now. */
  flush(): void
  /** Drops the pending write. */
  cancel(): void
  readonly pending: boolean
}

/**
 * One write for a burst of changes. With `restart` (the default) the write goes out `delayMs` after
 * the last schedule; without, `delayMs` after the first, later schedules only replacing the value.
 */
export function debounced<A>(
  delayMs: number,
  write: (value: A) => void,
  { restart = true }: { restart?: boolean } = {},
): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | null = null
  let value: A
  const fire = () => {
    timer = null
    write(value)
  }
  return {
    schedule(next) {
      value = next
      if (timer !== null) {
        if (!restart) return
        clearTimeout(timer)
      }
      timer = setTimeout(fire, delayMs)
    },
    flush() {
      if (timer === null) return
      clearTimeout(timer)
      fire()
    },
    cancel() {
      if (timer !== null) clearTimeout(timer)
      timer = null
    },
    get pending() {
      return timer !== null
    },
  }
}

// ---- reading from components ----------------------------------------------------------------------

const whole = <S>(state: S) => state as unknown

/** True when both records hold the same values under the same keys (one level deep). */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  const keys = Object.keys(a)
  if (keys.length !== Object.keys(b).length) return false
  return keys.every((k) => Object.hasOwn(b, k) && Object.is(a[k as keyof T], b[k as keyof T]))
}

/**
 * The slice `select` takes of the store's state; the component renders again only when the slice
 * changes (by `equal`, Object.is unless given). `select` may be a new function on every render.
 */
export function useStore<S, T = S>(
  store: ReadableStore<S>,
  select: (state: S) => T = whole as (state: S) => T,
  equal: (a: T, b: T) => boolean = Object.is,
): T {
  const last = useRef<{ store: ReadableStore<S>; state: S; select: (state: S) => T; slice: T } | null>(null)
  const read = () => {
    const state = store.get()
    const memo = last.current
    if (memo && memo.store === store && memo.select === select && Object.is(memo.state, state)) return memo.slice
    const fresh = select(state)
    const slice = memo && memo.store === store && equal(memo.slice, fresh) ? memo.slice : fresh
    last.current = { store, state, select, slice }
    return slice
  }
  return useSyncExternalStore(store.subscribe, read, read)
}

// ---- asynchronous calls ---------------------------------------------------------------------------

/** The answer of a call that a newer call (or `drop`) superseded. */
export const STALE: unique symbol = Symbol('stale answer')

export interface LatestOnly {
  /**
   * Starts `call`; answers its value, or STALE when another call started or `drop` was called
   * before it answered. A superseded call's failure is dropped with it; the current one's rejects.
   */
  run<T>(call: () => Promise<T>): Promise<T | typeof STALE>
  /** Supersedes every call under way (the view went away, the user changed). */
  drop(): void
}

/** Latest answer only: of overlapping calls, only the newest one's answer counts. */
export function latestOnly(): LatestOnly {
  let generation = 0
  return {
    async run(call) {
      const mine = ++generation
      try {
        const value = await call()
        return mine === generation ? value : STALE
      } catch (err) {
        if (mine === generation) throw err
        return STALE
      }
    },
    drop() {
      generation++
    },
  }
}

/** Where a piece of asynchronous work stands. */
export interface BusyState {
  /** A call is under way. */
  readonly busy: boolean
  /** The failure of the call that ended last, or null when it succeeded (or none has ended). */
  readonly error: unknown
  /** At least one call has ended. */
  readonly settled: boolean
}

export const NOT_STARTED: BusyState = { busy: false, error: null, settled: false }

export type Settled<T> = { ok: true; value: T } | { ok: false; error: unknown }

const running = new WeakMap<object, number>()

/**
 * Runs `call` and keeps its progress in `store`: busy from the start until every call under way has
 * ended, the error cleared at the start and set to a failure at its end. `land` puts the answer into
 * the state in the same change that ends the call. Never rejects: answers how the call ended.
 */
export async function trackBusy<S extends BusyState, T>(
  store: Store<S>,
  call: () => Promise<T>,
  land: (state: S, value: T) => S = (state) => state,
): Promise<Settled<T>> {
  running.set(store, (running.get(store) ?? 0) + 1)
  store.update((s) => (s.busy && s.error === null ? s : { ...s, busy: true, error: null }))
  let outcome: Settled<T>
  try {
    outcome = { ok: true, value: await call() }
  } catch (error) {
    outcome = { ok: false, error }
  }
  const left = (running.get(store) ?? 1) - 1
  running.set(store, left)
  store.update((s) => {
    const next = outcome.ok ? { ...land(s, outcome.value), error: null } : { ...s, error: outcome.error }
    return { ...next, busy: left > 0, settled: true }
  })
  return outcome
}

/** A component's own busy/error state, and the runner that keeps it. */
export function useBusy(): BusyState & { run: <T>(call: () => Promise<T>) => Promise<Settled<T>> } {
  const [store] = useState(() => createStore<BusyState>(NOT_STARTED))
  const state = useStore(store)
  const run = useCallback(<T>(call: () => Promise<T>) => trackBusy(store, call), [store])
  return { ...state, run }
}
