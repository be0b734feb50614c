// The time the exam and contest clocks keep, and the timers measured against it. A release build
// reads the system's clocks and uses the page's own timers. A test build keeps the same time plus an
// offset it can move forward (`window.__quarnClock.advance(ms)`): the timers that fall due on the way
// fire one after another, in the order of their deadlines, each at its own moment, as if that time had
// passed with the page awake. The offset lives as long as the page; a reload starts from the system
// time again.

import { automation } from './settings'

/** Removes a timer; removing it twice, or after it fired, does nothing. */
export type Cancel = () => void

export interface Clock {
  /** Epoch milliseconds. */
  now(): number
  /** Milliseconds of a clock that never goes back (the page's monotonic clock). */
  monotonic(): number
  /** Calls `run` once, `ms` from now. */
  after(ms: number, run: () => void): Cancel
  /** Calls `run` every `ms`, the first time `ms` from now. */
  every(ms: number, run: () => void): Cancel
}

export interface MovableClock extends Clock {
  /**
   * Moves the clock `ms` forward; every timer due within that span fires at its deadline, with a turn
   * of the page's task queue after each so what it changed renders and reacts before the next one.
   * Answers the new time. Moves run one after another.
   */
  advance(ms: number): Promise<number>
}

// The page's globals are read at each call, not kept, so a test that fakes them fakes this clock too.
const systemClock: Clock = {
  now: () => Date.now(),
  monotonic: () => performance.now(),
  after(ms, run) {
    const id = setTimeout(run, ms)
    return () => clearTimeout(id)
  },
  every(ms, run) {
    const id = setInterval(run, ms)
    return () => clearInterval(id)
  },
}

/** One turn of the task queue, not clamped the way nested zero-delay timers are. */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}

interface Timer {
  id: number
  due: number
  period: number | null
  run: () => void
  real: ReturnType<typeof setTimeout> | null
}

/** The system's clocks plus an offset that `advance` moves; `pause` is the turn taken after each timer. */
export function movableClock(pause: () => Promise<void> = nextTask): MovableClock {
  let offset = 0
  let ids = 0
  let moving = false
  let queue: Promise<unknown> = Promise.resolve()
  // in the order they were set, which settles ties between equal deadlines
  const timers = new Map<number, Timer>()

  const now = () => Date.now() + offset

  const disarm = (timer: Timer) => {
    if (timer.real !== null) clearTimeout(timer.real)
    timer.real = null
  }
  // While a move runs it fires every timer itself; afterwards the page's timers take over again.
  const arm = (timer: Timer) => {
    disarm(timer)
    if (!moving) timer.real = setTimeout(() => fire(timer), Math.max(0, timer.due - now()))
  }

  const fire = (timer: Timer) => {
    if (timers.get(timer.id) !== timer) return
    if (timer.period === null) {
      timers.delete(timer.id)
      disarm(timer)
    } else {
      // a page that was held back skips the beats it missed, as its own interval timers do
      const next = timer.due + timer.period
      timer.due = next > now() ? next : now() + timer.period
      arm(timer)
    }
    try {
      timer.run()
    } catch (e) {
      // thrown where a timer of the page would throw it, without ending the move
      setTimeout(() => {
        throw e
      })
    }
  }

  const add = (ms: number, repeats: boolean, run: () => void): Cancel => {
    // a period of 0 would fire without end within one move
    const delay = Math.max(repeats ? 1 : 0, Number.isFinite(ms) ? ms : 0)
    const timer: Timer = { id: ++ids, due: now() + delay, period: repeats ? delay : null, run, real: null }
    timers.set(timer.id, timer)
    arm(timer)
    return () => {
      if (timers.get(timer.id) !== timer) return
      timers.delete(timer.id)
      disarm(timer)
    }
  }

  const earliestBy = (target: number): Timer | null => {
    let first: Timer | null = null
    for (const timer of timers.values())
      if (timer.due <= target && (first === null || timer.due < first.due)) first = timer
    return first
  }

  const move = async (ms: number): Promise<number> => {
    const target = now() + Math.max(0, Number.isFinite(ms) ? ms : 0)
    moving = true
    for (const timer of timers.values()) disarm(timer)
    try {
      for (let next = earliestBy(target); next !== null; next = earliestBy(target)) {
        if (next.due > now()) offset += next.due - now()
        fire(next)
        await pause()
      }
      if (target > now()) offset += target - now()
    } finally {
      moving = false
      for (const timer of timers.values()) arm(timer)
    }
    return now()
  }

  return {
    now,
    monotonic: () => performance.now() + offset,
    after: (ms, run) => add(ms, false, run),
    every: (ms, run) => add(ms, true, run),
    advance(ms) {
      const moved = queue.then(() => move(ms))
      queue = moved.catch(() => undefined)
      return moved
    },
  }
}

/** The end-to-end suites' handle on the clock: `advance` and `now`. */
function installed(clock: MovableClock): Clock {
  ;(globalThis as { __quarnClock?: Pick<MovableClock, 'advance' | 'now'> }).__quarnClock = {
    advance: clock.advance,
    now: clock.now,
  }
  return clock
}

// Only a test build can move the clock: in a release build `automation` is the constant false and the
// movable clock is left out of the bundle.
const clock: Clock = automation ? installed(movableClock()) : systemClock

export const now = (): number => clock.now()
export const monotonic = (): number => clock.monotonic()
export const after = (ms: number, run: () => void): Cancel => clock.after(ms, run)
export const every = (ms: number, run: () => void): Cancel => clock.every(ms, run)
