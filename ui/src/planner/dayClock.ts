// Today's local day as something a component can follow. Planner views that classify by day (due
// today, overdue, reminders) must move on at local midnight even when no record changes: while
// anyone follows the day, one timer is armed for the next local midnight and re-armed after it
// fires, and because a suspended machine delays timers, the day is also checked whenever the window
// regains the focus.

import { onFocusChanged } from '@/core/windowFocus'
import { createStore, useStore, type Store } from '@/core/store'
import { addDays, dayKey, startOfDay } from './revision/dates'

/** Slack after midnight, so the timer never fires a hair before the new day has begun. */
const AFTER_MIDNIGHT_MS = 50

/** Watches for a new day while the store has subscribers; answers the function that stops it. */
function watchDay(day: Store<string>): () => void {
  const check = () => day.update(() => dayKey())
  let timer: ReturnType<typeof setTimeout> | null = null
  const arm = () => {
    const next = startOfDay(addDays(startOfDay(), 1)).getTime()
    timer = setTimeout(
      () => {
        check()
        arm()
      },
      Math.max(0, next - Date.now()) + AFTER_MIDNIGHT_MS,
    )
  }
  check()
  arm()

  let stopped = false
  let stopFocus: (() => void) | null = null
  onFocusChanged((focused) => {
    if (focused) check()
  }).then(
    (stop) => {
      if (typeof stop !== 'function') return
      if (stopped) stop()
      else stopFocus = stop
    },
    () => undefined, // no focus events in this context: the midnight timer alone keeps the day
  )
  return () => {
    stopped = true
    if (timer !== null) clearTimeout(timer)
    try {
      stopFocus?.()
    } catch {
      // an unlisten that fails leaves nothing to clean up here
    }
  }
}

const today = createStore(dayKey(), { label: 'dayClock', start: watchDay })
const idle = createStore('')

/** Today's day key "YYYY-MM-DD", changing at local midnight; "" while `active` is false. */
export function useLocalDay(active: boolean): string {
  return useStore(active ? today : idle)
}
