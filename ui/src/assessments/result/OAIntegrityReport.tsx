// The integrity report: the stored events replayed through the policy's risk engine, whether the
// chain verifies and still ends where it ended at the seal, the event list with its filters and
// evidence images, and the JSON export.

import { useEffect, useMemo, useState } from 'react'
import { Download, Image as ImageIcon, ShieldAlert, ShieldCheck, X } from 'lucide-react'
import { Modal } from '@/core/components/Modal'
import { integrityGetEvidence, type IntegrityEvent } from '@/core/lib/db'
import { inputClass, inputStyle, secondaryButtonClass, secondaryButtonStyle } from '@/core/theme'
import { describeEvent, type IntegrityPolicy, type Severity } from '../policies'
import type { IntegrityAnchor } from '../attemptModel'
import {
  chainVerdict,
  clockTime,
  exportFileName,
  exportText,
  filterEvents,
  hasIntegrityRecord,
  listEvents,
  RECENT_ROWS,
  replayStored,
  SEVERITY_FILTERS,
  type ChainBadge,
} from './reportModel'
import { LEVEL_COLORS, LinkButton, Section, SEVERITY_COLORS, Unavailable } from './parts'
import { unavailableText, type IntegrityLog } from './useIntegrityLog'
import { readableTone } from '@/core/tone'

const TITLE = 'Integrity report'

export interface OAIntegrityReportProps {
  attemptId: string
  policy: IntegrityPolicy
  /** The attempt's own policy label; "Practice" when it has none. */
  policyLabel: string
  anchors: readonly IntegrityAnchor[] | null | undefined
  log: IntegrityLog
  /** False when the attempt's policy is not the one its sessions were sealed under. */
  policyMatches: boolean
}

/** Offers a text as a file download through the web view. */
function download(name: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }))
  const link = document.createElement('a')
  link.href = url
  link.download = name
  document.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), 1000)
}

export function OAIntegrityReport({
  attemptId,
  policy,
  policyLabel,
  anchors,
  log,
  policyMatches,
}: OAIntegrityReportProps) {
  if (log.state === 'loading') return null
  if (log.state === 'failed')
    return (
      <Section title={TITLE} testId="oa-integrity-report">
        <Unavailable text={unavailableText(log.error)} />
      </Section>
    )
  if (!hasIntegrityRecord(log.verify, anchors)) return null
  return (
    <LoadedReport
      attemptId={attemptId}
      policy={policy}
      policyLabel={policyLabel}
      anchors={anchors}
      log={log}
      policyMatches={policyMatches}
    />
  )
}

function LoadedReport({
  attemptId,
  policy,
  policyLabel,
  anchors,
  log,
  policyMatches,
}: OAIntegrityReportProps & { log: Extract<IntegrityLog, { state: 'ready' }> }) {
  const { events, verify, evidence } = log
  const replay = useMemo(() => replayStored(policy, events), [policy, events])
  const verdict = useMemo(() => chainVerdict(verify, anchors, policyMatches), [verify, anchors, policyMatches])
  const rows = useMemo(() => listEvents(events, evidence), [events, evidence])
  const [minSeverity, setMinSeverity] = useState<Severity>('info')
  const [query, setQuery] = useState('')
  const [showAll, setShowAll] = useState(false)
  const [viewing, setViewing] = useState<IntegrityEvent | null>(null)
  const matching = filterEvents(rows, minSeverity, query)
  const shown = showAll ? matching : matching.slice(-RECENT_ROWS)
  const { risk, breakdown, top } = replay

  return (
    <Section
      title={TITLE}
      subtitle={`${policyLabel} policy · ${events.length} events · scored as at submit time`}
      testId="oa-integrity-report"
      action={
        <div className="flex items-center gap-2">
          <Badge badge={verdict.badge} />
          <button
            type="button"
            className={`${secondaryButtonClass} flex items-center gap-1.5`}
            style={secondaryButtonStyle}
            title="Export the full log, scores and verification result as JSON"
            onClick={() =>
              download(exportFileName(attemptId), exportText({ attemptId, policy, replay, verify, anchors, events }))
            }
          >
            <Download size={14} /> Export
          </button>
        </div>
      }
    >
      <div className="flex flex-col gap-4">
        <div>
          <p className="text-lg font-semibold" style={{ color: LEVEL_COLORS[risk.level] }} data-testid="oa-risk">
            {risk.level} risk · {risk.score}
          </p>
          <ul className="mt-2 flex flex-col gap-1 text-sm" style={{ color: 'var(--ink)' }}>
            {top.map((c, i) => (
              <li key={`${c.type}-${c.t}-${i}`} className="flex flex-wrap gap-x-2">
                <span className="font-semibold" style={{ color: 'var(--red)' }}>
                  +{Math.round(c.contribution)}
                </span>
                <span>{c.label ?? describeEvent(c.type).label}</span>
                <span className="font-mono text-xs" style={{ color: 'var(--text-soft)' }}>
                  {clockTime(c.t)}
                </span>
                {c.reasons.length > 0 && <span style={{ color: 'var(--text-soft)' }}>{c.reasons.join(', ')}</span>}
              </li>
            ))}
            {breakdown.decayCredit > 0 && (
              <li className="flex flex-wrap gap-x-2">
                <span className="font-semibold" style={{ color: '#16a34a' }}>
                  −{breakdown.decayCredit}
                </span>
                <span>Decay credit</span>
                <span style={{ color: 'var(--text-soft)' }}>time passing without repeat flags earned this back</span>
              </li>
            )}
          </ul>
        </div>

        <div className="flex flex-wrap items-center gap-2">
          {SEVERITY_FILTERS.map((s) => (
            <button
              key={s}
              type="button"
              aria-pressed={minSeverity === s}
              className="rounded-full border px-2.5 py-0.5 text-xs font-medium"
              style={
                minSeverity === s
                  ? { borderColor: 'var(--blue-fill)', background: 'var(--blue-fill)', color: '#fff' }
                  : { borderColor: 'var(--line)', color: 'var(--text-soft)' }
              }
              onClick={() => setMinSeverity(s)}
            >
              {s}+
            </button>
          ))}
          <input
            type="search"
            placeholder="Search events…"
            aria-label="Search events…"
            className={`${inputClass} max-w-56`}
            style={inputStyle}
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
            {matching.length} shown
          </span>
        </div>

        <ul className="flex flex-col text-sm" data-testid="oa-event-list">
          {shown.map((row) => (
            <li
              key={`${row.event.sessionId}-${row.event.seq}`}
              className="flex flex-wrap items-center gap-x-3 border-t py-1.5"
              style={{ borderColor: 'var(--line)', color: 'var(--ink)' }}
            >
              <span className="font-mono text-xs" style={{ color: 'var(--text-soft)' }}>
                {clockTime(row.event.ts)}
              </span>
              <span
                className="inline-block h-2 w-2 rounded-full"
                style={{ background: SEVERITY_COLORS[row.severity] ?? SEVERITY_COLORS.info }}
                title={row.severity}
              />
              <span title={row.explain} className="font-medium">
                {row.label}
              </span>
              {row.summary && <span style={{ color: 'var(--text-soft)' }}>{row.summary}</span>}
              {row.hasEvidence && (
                <button
                  type="button"
                  className="flex items-center gap-1 text-xs font-medium"
                  style={{ color: 'var(--blue)' }}
                  onClick={() => setViewing(row.event)}
                >
                  <ImageIcon size={13} /> Evidence
                </button>
              )}
            </li>
          ))}
        </ul>
        {matching.length > RECENT_ROWS && (
          <LinkButton onClick={() => setShowAll((v) => !v)}>
            {showAll ? 'Show recent only' : `Show all ${matching.length}`}
          </LinkButton>
        )}
      </div>
      {viewing && <EvidenceViewer event={viewing} onClose={() => setViewing(null)} />}
    </Section>
  )
}

function Badge({ badge }: { badge: ChainBadge }) {
  const good = badge === 'Verified + anchored' || badge === 'Log verified'
  const color = readableTone(good ? '#16a34a' : '#dc2626')
  return (
    <span
      className="flex items-center gap-1 rounded-full border px-2.5 py-1 text-xs font-semibold"
      style={{ color, borderColor: color }}
      data-testid="oa-chain-badge"
    >
      {good ? <ShieldCheck size={14} /> : <ShieldAlert size={14} />}
      {badge}
    </span>
  )
}

type EvidenceState = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; url: string }

function EvidenceViewer({ event, onClose }: { event: IntegrityEvent; onClose: () => void }) {
  const [image, setImage] = useState<EvidenceState>({ state: 'loading' })
  useEffect(() => {
    let url: string | null = null
    let live = true
    integrityGetEvidence(event.sessionId, event.seq)
      .then((bytes) => {
        if (!live) return
        if (!bytes || bytes.length === 0) return setImage({ state: 'failed' })
        url = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'image/jpeg' }))
        setImage({ state: 'ready', url })
      })
      .catch(() => {
        if (live) setImage({ state: 'failed' })
      })
    return () => {
      live = false
      if (url) URL.revokeObjectURL(url)
    }
  }, [event.sessionId, event.seq])
  const label = describeEvent(event.type).label

  return (
    <Modal label={`Evidence: ${label}`} maxHeight="40rem" maxWidth="36rem" onBackdrop={onClose}>
      <div
        className="flex items-center justify-between gap-2 border-b px-4 py-3"
        style={{ borderColor: 'var(--line)' }}
      >
        <div>
          <p className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
            {label}
          </p>
          <p className="text-xs" style={{ color: 'var(--text-soft)' }}>
            {clockTime(event.ts)} · local evidence, never uploaded
          </p>
        </div>
        <button type="button" aria-label="Close" onClick={onClose} style={{ color: 'var(--text-soft)' }}>
          <X size={16} />
        </button>
      </div>
      <div className="flex min-h-40 items-center justify-center p-4">
        {image.state === 'loading' && <p className="text-sm">Loading…</p>}
        {image.state === 'failed' && (
          <p className="text-sm" style={{ color: 'var(--red)' }}>
            Couldn&apos;t load this evidence image.
          </p>
        )}
        {image.state === 'ready' && <img src={image.url} alt={label} className="max-w-full rounded-lg" />}
      </div>
    </Modal>
  )
}
