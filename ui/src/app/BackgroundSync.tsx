import { useEffect, useRef } from 'react'
import { useAuth } from '@/account'
import { runContentSync, syncNotes } from '@/core/sync'

export const FIRST_SYNC_DELAY_MS = 3000
export const SYNC_PERIOD_MS = 6 * 60 * 60 * 1000

/** Keeps the signed-in user's content and notes current; renders nothing. */
export function BackgroundSync() {
  const { user } = useAuth()
  const userRef = useRef(user)
  useEffect(() => {
    userRef.current = user
  }, [user])
  const uid = user?.uid ?? null

  useEffect(() => {
    if (uid === null) return
    // both start together: a slow content service must not hold back the notes
    const tick = () => {
      runContentSync(userRef.current).catch(() => undefined)
      void syncNotes()
    }
    const first = window.setTimeout(tick, FIRST_SYNC_DELAY_MS)
    // the period counts from the moment the user became known, like the first run
    const period = window.setInterval(tick, SYNC_PERIOD_MS)
    window.addEventListener('online', tick)
    return () => {
      window.clearTimeout(first)
      window.clearInterval(period)
      window.removeEventListener('online', tick)
    }
  }, [uid])

  return null
}
