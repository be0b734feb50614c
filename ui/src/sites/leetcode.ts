// Page-side LeetCode client: recent accepted submissions read through a signed-in panel, and the
// check whether one problem was accepted inside a time window, with a short shared cache.

import { invoke } from '@/core/ipc'
import { settings } from '@/core/settings'

export { leetcodeLoginStatus } from './appWindows'

export interface LeetCodeSubmission {
  id: string
  title: string
  titleSlug: string
  timestamp: string | number
}

const FRESH_MS = 30_000

/** The user's recent accepted submissions, newest first. */
export async function leetcodeRecentAc(
  username: string,
  limit = 20,
  label: string | null = null,
): Promise<LeetCodeSubmission[]> {
  const answer = (await invoke('leetcode_recent_ac', { username, limit, label })) as {
    data?: { recentAcSubmissionList?: LeetCodeSubmission[] }
    errors?: { message?: string }[]
  } | null
  if (!answer || typeof answer !== 'object' || answer.errors)
    throw new Error(answer?.errors?.[0]?.message || 'LeetCode rejected the request.')
  return answer.data?.recentAcSubmissionList ?? []
}

interface CacheEntry {
  at: number
  list?: LeetCodeSubmission[]
  inflight?: Promise<LeetCodeSubmission[]>
}
const cache = new Map<string, CacheEntry>()

async function cachedList(username: string, force: boolean, label: string | null): Promise<LeetCodeSubmission[]> {
  const key = username.trim().toLowerCase()
  if (!key) throw new Error('No LeetCode handle linked.')
  const entry = cache.get(key)
  if (!force && entry) {
    if (entry.list && Date.now() - entry.at < FRESH_MS) return entry.list
    if (entry.inflight) return entry.inflight
  }
  const inflight = leetcodeRecentAc(username.trim(), 20, label).then(
    (list) => {
      cache.set(key, { at: Date.now(), list })
      return list
    },
    (error: unknown) => {
      cache.delete(key)
      throw error
    },
  )
  cache.set(key, { ...(entry ?? { at: 0 }), inflight })
  return inflight
}

export interface LeetCodeVerdict {
  accepted: boolean
  whenMs: number | null
  totalCount: number
  staleMatch?: number | null
}

/** Whether `slug` has an accepted submission at or after `afterMs` among the recent ones. */
export async function verifyLeetCodeAccepted(
  username: string,
  slug: string | null | undefined,
  { afterMs = 0, force = false, label = null }: { afterMs?: number; force?: boolean; label?: string | null } = {},
): Promise<LeetCodeVerdict> {
  if (!slug) throw new Error("This question's LeetCode link couldn't be parsed — it can't be auto-verified.")
  const list = await cachedList(username, force, label)
  let stale: number | null = null
  for (const s of list) {
    if (String(s.titleSlug).toLowerCase() !== slug.toLowerCase()) continue
    const whenMs = Number(s.timestamp) * 1000
    if (whenMs < afterMs) {
      stale = stale === null ? whenMs : Math.max(stale, whenMs)
      continue
    }
    return { accepted: true, whenMs, totalCount: list.length }
  }
  return { accepted: false, whenMs: null, totalCount: list.length, staleMatch: stale }
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

const LEETCODE_HOST = settings.leetcodeSite.replace(/^https?:\/\//, '')
const PROBLEM_SLUG = new RegExp(`${escapeRegExp(LEETCODE_HOST)}/problems/([A-Za-z0-9-]+)`, 'i')

/** The problem slug of a LeetCode problem address, lower-cased, or null. */
export function leetCodeSlugFromUrl(address: string | null | undefined): string | null {
  if (!address) return null
  const m = PROBLEM_SLUG.exec(address)
  return m ? m[1].toLowerCase() : null
}
