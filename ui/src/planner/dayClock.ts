// Today's local day as something a component can follow. Planner views that classify by day (due
// today, overdue, reminders) must move on at local midnight even when no record changes: one timer
// is armed for the next local midnight and re-armed after it fires, and because a suspended machine
// delays timers, the day is also checked whenever the window regains the focus.

import { useSyncExternalStore } from 'react'
import { onFocusChanged } from '@/core/windowFocus'
import { addDays, dayKey, startOfDay } from './revision/dates'

/** Slack after midnight, so the timer never fires a hair before the new day has begun. */
const AFTER_MIDNIGHT_MS = 50

let today = dayKey()
const listeners = new Set<() => void>()
let timer: ReturnType<typeof setTimeout> | null = null
let stopFocus: (() => void) | null = null

function check() {
  const now = dayKey()
  if (now === today) return
  today = now
  for (const listener of [...listeners]) listener()
}

function arm() {
  if (timer !== null) clearTimeout(timer)
  const next = startOfDay(addDays(startOfDay(), 1)).getTime()
  timer = setTimeout(
    () => {
      timer = null
      check()
      arm()
    },
    Math.max(0, next - Date.now()) + AFTER_MIDNIGHT_MS,
  )
}

function start() {
  today = dayKey()
  arm()
  let active = true
  onFocusChanged((focused) => {
    if (focused) check()
  }).then(
    (stop) => {
      if (active && typeof stop === 'function') stopFocus = stop
      else if (typeof stop === 'function') stop()
    },
    () => undefined, // no focus events in this context: the midnight timer alone keeps the day
  )
  stopFocus = () => {
    active = false
  }
}

function stop() {
  if (timer !== null) clearTimeout(timer)
  timer = null
  try {
    stopFocus?.()
  } catch {
    // an unlisten that fails leaves nothing to clean up here
  }
  stopFocus = null
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener)
  if (listeners.size === 1) start()
  return () => {
    listeners.delete(listener)
    if (listeners.size === 0) stop()
  }
}

const idle = () => () => undefined

/** Today's day key "YYYY-MM-DD", changing at local midnight; "" while `active` is false. */
export function useLocalDay(active: boolean): string {
  return useSyncExternalStore(
    active ? subscribe : idle,
    () => (active ? today : ''),
    () => '',
  )
}
