// The runner's cases held in a store of their own, the user's cases remembered on every edit, and
// the runs that fill in their results: one case, or every case in turn until one cannot start.

import { useState } from 'react'
import { errorText } from '@/core/errorText'
import { readLocal, writeLocal } from '@/core/storage'
import { createStore, useStore, type Store } from '@/core/store'
import type { TestCase } from '@/content'
import {
  allEnded,
  allStarted,
  caseEnded,
  casesKey,
  caseStarted,
  failedRun,
  initialCases,
  isBusy,
  judgeRun,
  parseStoredCases,
  storedCasesText,
  type CasesState,
  type CaseTransition,
  type EditorCase,
} from './cases'
import { runSingleCase } from './run'
import { isToolchainError } from './useSubmit'

export interface CaseRunOptions {
  language: string
  code: string
  timeLimitMs?: number | null
  memoryLimitMb?: number | null
  onAttempt?: () => void
  onToolchainMissing: (missing: boolean) => void
  /** Run All brings the cases' tab forward. */
  onRunAll: () => void
}

export interface Cases {
  state: CasesState
  apply: (transition: CaseTransition) => void
  runOne: (c: EditorCase) => Promise<void>
  runAll: () => Promise<void>
}

function casesStore(section: string, slug: string, shown: readonly TestCase[]): Store<CasesState> {
  const key = casesKey(section, slug)
  const initial = initialCases(shown, parseStoredCases(readLocal(key)))
  let written = initial.cases
  const remember = ({ cases }: CasesState) => {
    if (cases === written) return
    written = cases
    const text = storedCasesText(cases)
    try {
      if (text === null) window.localStorage.removeItem(key)
      else writeLocal(key, text)
    } catch {
      // the cases stay on screen; they are just not remembered
    }
  }
  return createStore(initial, { label: 'runner cases', persist: { now: remember } })
}

/** The cases of one question; a runner shows another question by mounting afresh. */
export function useCases(section: string, slug: string, shown: readonly TestCase[], run: CaseRunOptions): Cases {
  const [store] = useState(() => casesStore(section, slug, shown))
  const state = useStore(store)

  /** Answers false when the run must stop (no toolchain for the language). */
  const runCase = async (c: EditorCase): Promise<boolean> => {
    store.update(caseStarted(c.id))
    try {
      const answer = await runSingleCase({
        language: run.language,
        source: run.code,
        stdin: c.stdin,
        timeLimitMs: run.timeLimitMs,
        memoryLimitMb: run.memoryLimitMb,
      })
      store.update(caseEnded(c.id, judgeRun(c, answer)))
      return true
    } catch (error) {
      const text = errorText(error)
      if (isToolchainError(text)) {
        store.update(caseEnded(c.id, null))
        run.onToolchainMissing(true)
        return false
      }
      store.update(caseEnded(c.id, failedRun(c, text)))
      return true
    }
  }

  const runOne = async (c: EditorCase) => {
    if (isBusy(store.get())) return
    run.onAttempt?.()
    run.onToolchainMissing(false)
    await runCase(c)
  }

  const runAll = async () => {
    const { cases } = store.get()
    if (isBusy(store.get()) || cases.length === 0) return
    run.onAttempt?.()
    run.onRunAll()
    run.onToolchainMissing(false)
    store.update(allStarted)
    try {
      for (const c of cases) if (!(await runCase(c))) break
    } finally {
      store.update(allEnded)
    }
  }

  return { state, apply: store.update, runOne, runAll }
}
