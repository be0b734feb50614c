// What the integrity report derives from the stored chain: the replayed risk, the chain verdict
// against the anchors sealed with the attempt, the event list's filters and summaries, and the
// export document.

import { asRecord } from '@/core/record'
import type { EvidenceKey, IntegrityEvent, IntegrityVerification } from '@/core/lib/db'
import { describeEvent, resolvePolicy, severityRank, type IntegrityPolicy, type Severity } from '../policies'
import { replayRisk, type RiskBreakdown, type RiskContributor, type RiskEvaluation } from '../riskEngine'
import type { IntegrityAnchor } from '../attemptModel'

export type ChainBadge = 'Log tampered' | 'Modified after submit' | 'Verified + anchored' | 'Log verified'

export interface ChainVerdict {
  verified: boolean
  /** Null when the attempt holds no anchors. */
  anchorsMatch: boolean | null
  /** An anchored session that the store no longer lists under the attempt. */
  sessionsGone: boolean
  badge: ChainBadge
}

/**
 * Whether every session verifies, and whether the sealed heads are still the chain's heads. A sealed
 * head whose session is gone, or a policy that differs from the one the sessions were started under,
 * is tampering like a broken link: nothing the system does removes a session or changes its policy.
 */
export function chainVerdict(
  verify: readonly IntegrityVerification[],
  anchors: readonly IntegrityAnchor[] | null | undefined,
  policyMatches = true,
): ChainVerdict {
  const verified = verify.every((session) => session.ok)
  const anchored = Array.isArray(anchors) && anchors.length > 0
  let anchorsMatch: boolean | null = null
  let sessionsGone = false
  if (anchored) {
    const bySession = new Map(verify.map((s) => [s.sessionId, s]))
    const anchoredIds = new Set(anchors.map((a) => a.sessionId))
    sessionsGone = anchors.some((a) => !bySession.has(a.sessionId))
    anchorsMatch =
      anchors.every((a) => {
        const session = bySession.get(a.sessionId)
        return session !== undefined && session.headSeq === a.headSeq && session.headHash === a.headHash
      }) && verify.every((s) => anchoredIds.has(s.sessionId))
  }
  let badge: ChainBadge
  if (!verified || sessionsGone || !policyMatches) badge = 'Log tampered'
  else if (anchorsMatch === null) badge = 'Log verified'
  else badge = anchorsMatch ? 'Verified + anchored' : 'Modified after submit'
  return { verified, anchorsMatch, sessionsGone, badge }
}

/**
 * Whether the attempt has an integrity record to report: a session in the store or a sealed head.
 * An attempt with either but without events still gets its report, so deleted rows show as such.
 */
export function hasIntegrityRecord(
  verify: readonly IntegrityVerification[],
  anchors: readonly IntegrityAnchor[] | null | undefined,
): boolean {
  return verify.length > 0 || (Array.isArray(anchors) && anchors.length > 0)
}

interface SealedPolicy {
  key: string
  clipboard: string | null
}

/** The policy a verified session was started under (its text is hashed into the chain), or null. */
function sealedPolicyOf(session: IntegrityVerification): SealedPolicy | null {
  if (!session.ok || typeof session.policy !== 'string') return null
  let parsed: unknown
  try {
    parsed = JSON.parse(session.policy)
  } catch {
    return null
  }
  const record = asRecord(parsed)
  if (typeof record?.key !== 'string') return null
  return { key: record.key, clipboard: typeof record.clipboard === 'string' ? record.clipboard : null }
}

export interface JudgedPolicy {
  policy: IntegrityPolicy
  /** False when the attempt's own policy is not the one its verified sessions were started under. */
  matches: boolean
}

/**
 * The policy that penalties and risk are reckoned under. The attempt's `proctoring` is not part of
 * the chain, so it counts only while it agrees with the policy sealed into the verified sessions;
 * otherwise the first session's sealed preset counts (over the attempt's overrides, which nothing
 * seals).
 */
export function judgedPolicy(proctoring: unknown, verify: readonly IntegrityVerification[]): JudgedPolicy {
  const own = resolvePolicy(proctoring)
  const sealed = verify.map(sealedPolicyOf).filter((p): p is SealedPolicy => p !== null)
  const differs = (p: SealedPolicy) => p.key !== own.key || (p.clipboard !== null && p.clipboard !== own.clipboard)
  const first = sealed[0]
  const matches = !sealed.some(differs)
  if (!first || !differs(first)) return { policy: own, matches }
  const preset = resolvePolicy({ ...(asRecord(proctoring) ?? {}), integrity: first.key })
  return {
    policy:
      first.clipboard === null ? preset : { ...preset, clipboard: first.clipboard as IntegrityPolicy['clipboard'] },
    matches: false,
  }
}

export interface ReplayedRisk {
  risk: RiskEvaluation
  breakdown: RiskBreakdown
  /** The heaviest contributors worth at least 1, at most four. */
  top: RiskContributor[]
}

/** The stored events fed through a frozen engine of the policy, in chain order. */
export function replayStored(policy: IntegrityPolicy, events: readonly IntegrityEvent[]): ReplayedRisk {
  const { score, level, engine } = replayRisk(
    policy,
    events.map((e) => ({ type: e.type, t: e.ts, confidence: e.confidence, detail: e.detail })),
  )
  return {
    risk: { score, level },
    breakdown: engine.breakdown(),
    top: engine
      .topContributors(undefined, 4)
      .filter((c) => c.contribution >= 1)
      .slice(0, 4),
  }
}

/** The words a row shows for an event's detail; empty when nothing applies. */
export function detailSummary(detail: unknown): string {
  const d = asRecord(detail) ?? {}
  const parts: string[] = []
  if (typeof d.name === 'string' && d.name !== '') parts.push(d.name)
  if (typeof d.category === 'string' && d.category !== '') parts.push(`(${d.category})`)
  if (typeof d.chars === 'number') parts.push(`${d.chars} chars`)
  if (typeof d.origin === 'string' && d.origin !== '' && d.origin !== 'external') parts.push(d.origin)
  if (typeof d.key === 'string' && d.key !== '') parts.push(d.key)
  if (typeof d.monitors === 'number') parts.push(`${d.monitors} displays`)
  if (typeof d.awayMs === 'number') parts.push(`away ${Math.round(d.awayMs / 1000)}s`)
  if (d.baseline === true) parts.push('already present at start')
  return parts.join(' ')
}

export const SEVERITY_FILTERS: readonly Severity[] = ['info', 'low', 'medium', 'high']
export const RECENT_ROWS = 12

export interface ListedEvent {
  event: IntegrityEvent
  label: string
  explain: string
  severity: Severity
  summary: string
  hasEvidence: boolean
}

export const evidenceId = (key: { sessionId: string; seq: number }) => `${key.sessionId}#${key.seq}`

/** Events described for the list, in chain order, each knowing whether an image was stored for it. */
export function listEvents(events: readonly IntegrityEvent[], evidence: readonly EvidenceKey[]): ListedEvent[] {
  const withImage = new Set(evidence.map(evidenceId))
  return events.map((event) => {
    const described = describeEvent(event.type, event.detail)
    const stored = event.severity as Severity
    return {
      event,
      label: described.label,
      explain: described.explain,
      severity: severityRank(stored) > 0 || stored === 'info' ? stored : described.severity,
      summary: detailSummary(event.detail),
      hasEvidence: withImage.has(evidenceId(event)),
    }
  })
}

/** Whether the report lists an event above "info": what the integrity log's summary speaks of. */
export function hasFlaggedEvents(events: readonly IntegrityEvent[]): boolean {
  return listEvents(events, []).some((row) => severityRank(row.severity) > 0)
}

/** The rows at or above a severity whose label, type or summary holds the query (any case). */
export function filterEvents(rows: readonly ListedEvent[], minSeverity: Severity, query: string): ListedEvent[] {
  const needle = query.trim().toLowerCase()
  const floor = severityRank(minSeverity)
  return rows.filter(
    (row) =>
      severityRank(row.severity) >= floor &&
      (needle === '' ||
        row.label.toLowerCase().includes(needle) ||
        row.event.type.toLowerCase().includes(needle) ||
        row.summary.toLowerCase().includes(needle)),
  )
}

/** HH:MM:SS in local time. */
export function clockTime(ms: number): string {
  const d = new Date(ms)
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':')
}

export interface ExportInput {
  attemptId: string
  policy: IntegrityPolicy
  replay: ReplayedRisk
  verify: readonly IntegrityVerification[]
  anchors: readonly IntegrityAnchor[] | null | undefined
  events: readonly IntegrityEvent[]
}

export const exportFileName = (attemptId: string) => `integrity-${attemptId}.json`

/** The export document's text: its keys in a fixed order, indented by two spaces. */
export function exportText({ attemptId, policy, replay, verify, anchors, events }: ExportInput): string {
  return JSON.stringify(
    {
      attemptId,
      policy: policy.key,
      risk: replay.risk,
      breakdown: replay.breakdown,
      verify,
      anchors: anchors ?? null,
      events,
    },
    null,
    2,
  )
}
