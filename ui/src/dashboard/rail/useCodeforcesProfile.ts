import { useCallback, useEffect, useState } from 'react'
import { getCodeforcesProfile, type CodeforcesProfile } from '@/sites'

export const DEFAULT_CF_ERROR = "Couldn't load Codeforces data."

export interface CodeforcesProfileState {
  data: CodeforcesProfile | null
  loading: boolean
  error: string | null
  errorCode: string | null
  refetch: () => void
}

interface Answer {
  /** The handle this answer is for. */
  handle: string
  data: CodeforcesProfile | null
  error: string | null
  errorCode: string | null
  loading: boolean
}

function failureOf(e: unknown): { error: string; errorCode: string | null } {
  const message = e instanceof Error ? e.message : typeof e === 'string' ? e : ''
  const code = typeof e === 'object' && e !== null && 'code' in e ? (e as { code: unknown }).code : null
  return { error: message || DEFAULT_CF_ERROR, errorCode: typeof code === 'string' ? code : null }
}

const PENDING = { data: null, error: null, errorCode: null, loading: true }

/** The profile card of `handle`; answers for an earlier handle, or after unmount, are dropped. */
export function useCodeforcesProfile(handle: string): CodeforcesProfileState {
  // tagged with its handle: until the answer for the current handle arrives the card is loading
  const [answer, setAnswer] = useState<Answer | null>(null)

  const fetchFor = useCallback((wanted: string, stillWanted: () => boolean) => {
    setAnswer({ handle: wanted, ...PENDING })
    getCodeforcesProfile(wanted).then(
      (data) => {
        if (stillWanted()) setAnswer({ handle: wanted, data, error: null, errorCode: null, loading: false })
      },
      (e: unknown) => {
        if (stillWanted()) setAnswer({ handle: wanted, data: null, ...failureOf(e), loading: false })
      },
    )
  }, [])

  useEffect(() => {
    if (!handle) return
    let current = true
    // deferred past the current render work, so a handle replaced at once is asked for only once
    const timer = window.setTimeout(() => fetchFor(handle, () => current), 0)
    return () => {
      current = false
      window.clearTimeout(timer)
    }
  }, [handle, fetchFor])

  const refetch = useCallback(() => {
    if (handle) fetchFor(handle, () => true)
  }, [handle, fetchFor])

  if (!handle) return { data: null, error: null, errorCode: null, loading: false, refetch }
  const state = answer?.handle === handle ? answer : { handle, ...PENDING }
  return { data: state.data, loading: state.loading, error: state.error, errorCode: state.errorCode, refetch }
}
