import { Pause, Play, RotateCcw, Timer } from 'lucide-react'
import { useCallback, useEffect, useState } from 'react'
import { readLocal, writeLocal } from '@/core/storage'

interface TimerState {
  elapsedMs: number
  running: boolean
  startedAt: number
}

const STOPPED: TimerState = { elapsedMs: 0, running: false, startedAt: 0 }

export const timerKey = (section?: string | null, slug?: string | null) =>
  `quarn:timer:${section || 'dsa'}:${slug || 'unknown'}`

const finite = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)

function readTimer(key: string): TimerState {
  try {
    const raw = JSON.parse(readLocal(key) ?? 'null') as Partial<TimerState> | null
    if (!raw || typeof raw !== 'object') return STOPPED
    return { elapsedMs: finite(raw.elapsedMs), running: raw.running === true, startedAt: finite(raw.startedAt) }
  } catch {
    return STOPPED
  }
}

/** "mm:ss", or "h:mm:ss" from one hour on. */
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000))
  const h = Math.floor(total / 3600)
  const mm = String(Math.floor((total % 3600) / 60)).padStart(2, '0')
  const ss = String(total % 60).padStart(2, '0')
  return h > 0 ? `${h}:${mm}:${ss}` : `${mm}:${ss}`
}

export function useQuestionTimer(section?: string | null, slug?: string | null) {
  const key = timerKey(section, slug)
  const [held, setHeld] = useState(() => ({ key, state: readTimer(key) }))
  const state = held.key === key ? held.state : readTimer(key)
  const [now, setNow] = useState(() => Date.now())

  useEffect(() => {
    if (!state.running) return
    const id = window.setInterval(() => setNow(Date.now()), 1000)
    return () => window.clearInterval(id)
  }, [state.running])

  // the start time is stored, so a running timer keeps counting across pages and restarts
  const change = useCallback(
    (next: (s: TimerState) => TimerState) => {
      const base = readTimer(key)
      const value = next(base)
      writeLocal(key, JSON.stringify(value))
      setHeld({ key, state: value })
      setNow(Date.now())
    },
    [key],
  )

  const start = useCallback(
    () => change((s) => (s.running ? s : { ...s, running: true, startedAt: Date.now() })),
    [change],
  )
  const pause = useCallback(
    () =>
      change((s) =>
        s.running
          ? { elapsedMs: s.elapsedMs + Math.max(0, Date.now() - s.startedAt), running: false, startedAt: 0 }
          : s,
      ),
    [change],
  )
  const toggle = useCallback(() => (state.running ? pause() : start()), [state.running, pause, start])
  const reset = useCallback(() => change(() => STOPPED), [change])

  const ms = state.elapsedMs + (state.running ? Math.max(0, now - state.startedAt) : 0)
  return { ms, running: state.running, start, pause, toggle, reset }
}

export function QuestionTimer({ section, slug }: { section?: string | null; slug?: string | null }) {
  const { ms, running, toggle, reset, start } = useQuestionTimer(section, slug)
  if (ms === 0 && !running)
    return (
      <button
        type="button"
        className="inline-flex h-8 w-8 items-center justify-center rounded-lg border border-[var(--line)] text-[var(--text-soft)] hover:text-[var(--text-h)]"
        title="Start timer for this problem"
        onClick={start}
      >
        <Timer size={16} aria-hidden />
      </button>
    )
  return (
    <span className="inline-flex items-center gap-1 rounded-full border border-[var(--line)] px-2 py-0.5 text-xs">
      <span className="font-mono tabular-nums" aria-live="off">
        {formatElapsed(ms)}
      </span>
      <button
        type="button"
        title={running ? 'Pause' : 'Resume'}
        aria-label={running ? 'Pause' : 'Resume'}
        onClick={toggle}
      >
        {running ? <Pause size={13} aria-hidden /> : <Play size={13} aria-hidden />}
      </button>
      <button type="button" title="Reset timer" aria-label="Reset timer" onClick={reset}>
        <RotateCcw size={13} aria-hidden />
      </button>
    </span>
  )
}
