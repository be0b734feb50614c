// The attempt's stored integrity chain as the penalties and the report read it: the events, the
// chain verification and the keys of the evidence images, loaded together. A failed load is kept
// as its error, so both sections can say the log is unavailable instead of showing a clean slate.

import { useCallback, useEffect, useRef, useState } from 'react'
import {
  integrityEvents,
  integrityListEvidence,
  integrityVerify,
  type EvidenceKey,
  type IntegrityEvent,
  type IntegrityVerification,
} from '@/core/lib/db'

export type IntegrityLog =
  | { state: 'loading' }
  | { state: 'failed'; error: string }
  | { state: 'ready'; events: IntegrityEvent[]; verify: IntegrityVerification[]; evidence: EvidenceKey[] }

export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e))

export function useIntegrityLog(attemptId: string | undefined): { log: IntegrityLog; reload: () => void } {
  const [log, setLog] = useState<IntegrityLog>({ state: 'loading' })
  const generation = useRef(0)

  const load = useCallback(() => {
    if (!attemptId) return
    const mine = ++generation.current
    Promise.all([integrityEvents(attemptId), integrityVerify(attemptId), integrityListEvidence(attemptId)])
      .then(([events, verify, evidence]) => {
        if (mine === generation.current) setLog({ state: 'ready', events, verify, evidence })
      })
      .catch((e: unknown) => {
        console.error('[OAIntegrityReport] load failed:', e)
        if (mine === generation.current) setLog({ state: 'failed', error: errorText(e) })
      })
  }, [attemptId])

  useEffect(() => {
    load()
    const current = generation
    return () => {
      current.current++
    }
  }, [load])

  return { log, reload: load }
}

export const unavailableText = (error: string) => `Integrity log unavailable: ${error}`
