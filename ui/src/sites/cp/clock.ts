// The contest clock: remaining time from the stored start, its colour band, the two time formats,
// and the time's-up alarm that sounds once per start.

import { useEffect, useRef, useState } from 'react'
import { every, now as clockNow } from '@/core/clock'
import { isMuted, playAlarm } from '@/sites'
import { readableTone } from '@/core/tone'

export interface ContestClock {
  totalMs: number
  remainingMs: number
  started: boolean
  up: boolean
}

export function contestClock(limitMins: number, startedAt: number | null, now: number): ContestClock {
  const totalMs = limitMins * 60_000
  const started = startedAt !== null
  const remainingMs = started ? totalMs - (now - startedAt) : totalMs
  return { totalMs, remainingMs, started, up: started && remainingMs <= 0 }
}

const two = (n: number) => String(n).padStart(2, '0')

/** "1:05:09" style with every part two digits: "01:05:09" from an hour, else "05:09"; below 0 is 0. */
export function formatClock(ms: number): string {
  const seconds = Math.floor(Math.max(0, ms) / 1000)
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  const s = seconds % 60
  return h > 0 ? `${two(h)}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`
}

/** A time limit as "2h 30m", "2h" or "45m". */
export function formatLimit(mins: number): string {
  const h = Math.floor(mins / 60)
  const m = mins % 60
  if (h === 0) return `${m}m`
  return m === 0 ? `${h}h` : `${h}h ${m}m`
}

export const PULSE_BELOW_MS = 2 * 60_000

/** The remaining time's colour: green once submitted, red at time up, else by the share left. */
export function remainingColor(clock: ContestClock, done: boolean): string {
  if (done) return 'var(--green)'
  if (clock.up) return 'var(--red)'
  const left = clock.totalMs > 0 ? clock.remainingMs / clock.totalMs : 0
  if (left >= 0.5) return 'var(--blue)'
  if (left >= 0.25) return readableTone('#eab308')
  if (left >= 0.1) return readableTone('#f97316')
  return 'var(--red)'
}

/** The contest clock's time (core/clock), refreshed every second of it while `ticking`. */
export function useNow(ticking: boolean): [number, () => void] {
  const [now, setNow] = useState(clockNow)
  useEffect(() => {
    if (!ticking) return
    return every(1000, () => setNow(clockNow()))
  }, [ticking])
  return [now, () => setNow(clockNow())]
}

/**
 * Sounds the alarm when time is up on an unsubmitted contest: once for each start (the start time
 * names it), so a reset or a new start arms it again. Muted, it stays silent.
 */
export function useTimeUpAlarm(up: boolean, done: boolean, startedAt: number | null): void {
  const rangFor = useRef<number | null>(null)
  useEffect(() => {
    if (!up || done || startedAt === null || rangFor.current === startedAt) return
    rangFor.current = startedAt
    if (!isMuted()) playAlarm()
  }, [up, done, startedAt])
}
