// "Integrity penalties": the deduction the attempt's policy takes off the score for repeated
// violations, category by category and mark by mark.

import { useMemo, useState } from 'react'
import type { IntegrityPolicy } from '../policies'
import { describeEvent } from '../policies'
import { computePenalties, penaltySettings, scoreAfterPenalties } from './penalties'
import { clockTime } from './reportModel'
import { LinkButton, Section, Stat, Unavailable } from './parts'
import { unavailableText, type IntegrityLog } from './useIntegrityLog'

const SHOWN_DEDUCTIONS = 8

const TITLE = 'Integrity penalties'
const SUBTITLE = 'Progressive deductions for repeated violations · first few of each type are free warnings'

export function IntegrityPenalties({
  log,
  policy,
  score,
  maxScore,
}: {
  log: IntegrityLog
  policy: IntegrityPolicy
  score: number
  maxScore: number
}) {
  const [showAll, setShowAll] = useState(false)
  const enabled = penaltySettings(policy).enabled
  const penalties = useMemo(() => (log.state === 'ready' ? computePenalties(log.events, policy) : null), [log, policy])
  if (!enabled) return null
  if (log.state === 'failed')
    return (
      <Section title={TITLE} subtitle={SUBTITLE} testId="oa-penalties">
        <Unavailable text={unavailableText(log.error)} />
      </Section>
    )
  if (!penalties || penalties.cappedTotalPct <= 0) return null

  const figures = scoreAfterPenalties(score, maxScore, penalties.cappedTotalPct)
  const deductions = penalties.categories
    .flatMap((c) => c.events.filter((e) => e.deductionPct > 0).map((e) => ({ ...e, category: c.label })))
    .sort((a, b) => a.ts - b.ts)
  const listed = showAll ? deductions : deductions.slice(0, SHOWN_DEDUCTIONS)

  return (
    <Section title={TITLE} subtitle={SUBTITLE} testId="oa-penalties">
      <div className="grid gap-3 sm:grid-cols-3">
        <Stat label="Raw" value={`${figures.rawScore} / ${figures.maxScore}`} />
        <Stat label="Deducted" value={`−${figures.deductedMarks} (${penalties.cappedTotalPct}%)`} color="var(--red)" />
        <Stat label="Final" value={`${figures.finalScore} / ${figures.maxScore}`} />
      </div>
      {penalties.totalPct > penalties.cappedTotalPct && (
        <p className="mt-3 text-xs" style={{ color: 'var(--text-soft)' }}>
          Uncapped deduction would be {penalties.totalPct}% — capped at the policy maximum of {penalties.maxTotalPct}%.
        </p>
      )}
      <table className="mt-4 w-full text-left text-sm" style={{ color: 'var(--ink)' }}>
        <thead>
          <tr className="text-xs" style={{ color: 'var(--text-soft)' }}>
            <th className="py-1 font-medium">Violation</th>
            <th className="py-1 font-medium">Total</th>
            <th className="py-1 font-medium">Free used</th>
            <th className="py-1 font-medium">Penalised</th>
            <th className="py-1 font-medium">Deducted</th>
          </tr>
        </thead>
        <tbody>
          {penalties.categories.map((c) => (
            <tr key={c.key} className="border-t" style={{ borderColor: 'var(--line)' }}>
              <td className="py-1.5">{c.label}</td>
              <td className="py-1.5">{c.count}</td>
              <td className="py-1.5">
                {c.freeUsed} / {c.freeWarnings}
              </td>
              <td className="py-1.5">{c.penalizedCount}</td>
              <td className="py-1.5">{c.deductionPct > 0 ? `−${c.deductionPct}%` : '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="mt-4 text-xs font-medium" style={{ color: 'var(--text-soft)' }}>
        Every mark deducted, in order:
      </p>
      <ul className="mt-2 flex flex-col gap-1 text-sm" style={{ color: 'var(--ink)' }} data-testid="oa-deductions">
        {listed.map((d) => (
          <li key={`${d.type}-${d.ts}-${d.occurrence}`} className="flex flex-wrap gap-x-3">
            <span className="font-mono text-xs" style={{ color: 'var(--text-soft)' }}>
              {clockTime(d.ts)}
            </span>
            <span className="font-semibold" style={{ color: 'var(--red)' }}>
              −{d.deductionPct}%
            </span>
            <span>{d.category}</span>
            <span style={{ color: 'var(--text-soft)' }}>
              {describeEvent(d.type).label} · occurrence #{d.occurrence}
            </span>
          </li>
        ))}
      </ul>
      {deductions.length > SHOWN_DEDUCTIONS && (
        <LinkButton onClick={() => setShowAll((v) => !v)}>
          {showAll ? 'Show fewer' : `Show all ${deductions.length} deductions`}
        </LinkButton>
      )}
    </Section>
  )
}
