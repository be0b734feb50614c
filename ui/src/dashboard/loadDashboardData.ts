// What the dashboard reads from the store in one go, and the hook that keeps it current. Reads that
// only add detail (statuses, activity, attempts) fall back to empty; without the section list there
// is nothing to show, so that failure rejects the load.

import { useCallback, useEffect, useRef, useState } from 'react'
import { dbActivity, dbListOaAttempts, dbListProgress, dbListSection, dbListSections } from '@/core/lib/db'
import type { OaAttemptRow, Parsed } from '@/core/lib/db'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import type { ActivityMap, SectionCounts } from './figures'

export type OaAttempt = Parsed<OaAttemptRow>

export interface DashboardData {
  sections: SectionCounts[]
  activity: ActivityMap
  oaAttempts: OaAttempt[]
}

export const EMPTY_DASHBOARD: DashboardData = { sections: [], activity: {}, oaAttempts: [] }

function count(statuses: Record<string, string>, wanted: string): number {
  return Object.values(statuses).filter((s) => s === wanted).length
}

export async function loadDashboardData(uid: string | null | undefined): Promise<DashboardData> {
  const names = await dbListSections()
  const sections = await Promise.all(
    names.map(async (section) => {
      const [rows, statuses] = await Promise.all([
        dbListSection(section),
        uid ? dbListProgress(uid, section).catch(() => ({})) : Promise.resolve({}),
      ])
      return { section, total: rows.length, solved: count(statuses, 'solved'), attempted: count(statuses, 'attempted') }
    }),
  )
  const [activity, oaAttempts] = await Promise.all([
    uid ? dbActivity(uid).catch(() => ({})) : Promise.resolve({}),
    dbListOaAttempts().catch(() => []),
  ])
  return { sections, activity, oaAttempts }
}

export interface DashboardState {
  data: DashboardData
  loading: boolean
}

/**
 * Loads on mount and again on every content synchronisation. Loads are numbered: a synchronisation
 * can start a reload while an earlier load is still reading, and the earlier one, answering last,
 * would otherwise put back the figures from before the new content. Only the latest load started
 * sets the data and ends the loading state; older answers and failures are dropped.
 */
export function useDashboardData(
  uid: string | null | undefined,
  load: (uid: string | null | undefined) => Promise<DashboardData> = loadDashboardData,
): DashboardState {
  const [state, setState] = useState<DashboardState>({ data: EMPTY_DASHBOARD, loading: true })
  const latest = useRef(0)

  // the first load starts in the loading state already; a synchronisation's reload returns to it
  const start = useCallback(() => {
    const ticket = ++latest.current
    load(uid).then(
      (data) => {
        if (ticket === latest.current) setState({ data, loading: false })
      },
      (e: unknown) => {
        // the cards stay in their loading form until the next synchronisation or visit
        if (ticket === latest.current) console.warn('[dashboard] load failed:', e)
      },
    )
  }, [uid, load])

  useEffect(() => {
    start()
    const reload = () => {
      setState((s) => (s.loading ? s : { ...s, loading: true }))
      start()
    }
    window.addEventListener(CONTENT_SYNCED_EVENT, reload)
    return () => {
      window.removeEventListener(CONTENT_SYNCED_EVENT, reload)
      // answers arriving after the page went away are dropped too
      latest.current += 1
    }
  }, [start])

  return state
}
