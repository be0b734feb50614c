// The exam's once-a-second beat, shared by every subscriber of the page. Timers of the exam clock
// (core/clock), aligned to its whole seconds, carry it; the native "oa://tick" adds beats when the shell allows the clock, and a page that
// was throttled in the background catches up as soon as it is visible or focused again. Subscribers
// compute from the time they are given, so an extra beat is harmless and a late one self-corrects.

import { after, now, type Cancel } from '@/core/clock'
import { invoke, listen, type UnlistenFn } from '@/core/ipc'
import './commands'

type Beat = (now: number) => void

const subscribers = new Set<Beat>()
let cancelTimer: Cancel | null = null
let installed = false
let unlistenTick: UnlistenFn | null = null
let nativeStarting = false

function deliver() {
  if (subscribers.size === 0) return
  const at = now()
  for (const beat of [...subscribers]) {
    try {
      beat(at)
    } catch (e) {
      console.error('[oaClock] subscriber threw:', e)
    }
  }
}

function arm() {
  cancelTimer?.()
  cancelTimer = after(1000 - (now() % 1000), () => {
    cancelTimer = null
    deliver()
    if (subscribers.size > 0) arm()
  })
}

function resync() {
  deliver()
  arm()
}

function onVisibility() {
  if (document.visibilityState === 'visible') resync()
}

async function startNative() {
  if (nativeStarting || unlistenTick) return
  nativeStarting = true
  try {
    const unlisten = await listen<number>('oa://tick', () => deliver())
    if (subscribers.size === 0) {
      unlisten()
      return
    }
    unlistenTick = unlisten
    await invoke('oa_clock_start', {})
  } catch (e) {
    console.warn('[oaClock] native tick unavailable, using timers only:', e)
  } finally {
    nativeStarting = false
  }
}

function install() {
  installed = true
  document.addEventListener('visibilitychange', onVisibility)
  window.addEventListener('focus', resync)
  window.addEventListener('pageshow', resync)
  void startNative()
  arm()
}

function uninstall() {
  installed = false
  cancelTimer?.()
  cancelTimer = null
  document.removeEventListener('visibilitychange', onVisibility)
  window.removeEventListener('focus', resync)
  window.removeEventListener('pageshow', resync)
  if (unlistenTick) {
    unlistenTick()
    unlistenTick = null
  }
  invoke('oa_clock_stop', {}).catch(() => {})
}

/** Calls `beat` with the time in epoch ms on every beat; answers the function that removes it. */
export function subscribeClock(beat: Beat): () => void {
  subscribers.add(beat)
  if (!installed) install()
  return () => {
    if (!subscribers.delete(beat)) return
    if (subscribers.size === 0) uninstall()
  }
}

/** A beat now, and the next one a whole second after it (focus changes call this). */
export function pulseClock() {
  if (subscribers.size > 0) resync()
}
