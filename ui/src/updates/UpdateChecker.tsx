// The background schedule of update checks and the host of the one update dialog. Mounted once by
// the root for the page's whole life, signed in or not; the settings page reaches the dialog
// through the window event "quarn:update-available".

import { lazy, Suspense, useEffect, useState } from 'react'
import {
  checkForUpdate,
  intervalElapsed,
  loadUpdaterSettings,
  shouldCheckOnStartup,
  UPDATE_AVAILABLE_EVENT,
  type UpdateInfo,
} from './client'

const UpdateDialog = lazy(() => import('./UpdateDialog'))

export const STARTUP_DELAY_MS = 8_000
export const HOURLY_MS = 3_600_000

export function UpdateChecker() {
  const [info, setInfo] = useState<UpdateInfo | null>(null)

  useEffect(() => {
    let alive = true
    const onAvailable = (e: Event) => setInfo((e as CustomEvent<UpdateInfo | undefined>).detail ?? null)
    // Background checks stay silent: a failure leaves lastCheckAt alone, so the next tick retries.
    const check = () => {
      checkForUpdate().then(
        (found) => {
          if (alive && found) setInfo(found)
        },
        () => undefined,
      )
    }
    window.addEventListener(UPDATE_AVAILABLE_EVENT, onAvailable)
    const startup = window.setTimeout(() => {
      if (shouldCheckOnStartup()) check()
    }, STARTUP_DELAY_MS)
    const hourly = window.setInterval(() => {
      const s = loadUpdaterSettings()
      if (s.autoCheck === false) return
      if (intervalElapsed(s)) check()
    }, HOURLY_MS)
    return () => {
      alive = false
      window.removeEventListener(UPDATE_AVAILABLE_EVENT, onAvailable)
      window.clearTimeout(startup)
      window.clearInterval(hourly)
    }
  }, [])

  if (!info) return null
  return (
    <Suspense fallback={null}>
      <UpdateDialog info={info} onClose={() => setInfo(null)} />
    </Suspense>
  )
}
