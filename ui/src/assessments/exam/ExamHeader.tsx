// The exam's header: the clocks, the title, the integrity flags, and the exam's controls.

import type { ReactNode } from 'react'
import { Maximize2, Minimize2 } from 'lucide-react'
import type { UnitTiming } from '@/assessments/useOAAttempt'
import { flagsText, formatClock, overallTone, unitTone, type Tone } from './examFlow'

const TONE_COLOR: Record<Tone, string> = { normal: 'var(--ink)', warn: 'var(--orange)', danger: 'var(--red)' }

function Chip({ ms, label, tone }: { ms: number; label: string; tone: Tone }) {
  return (
    <span
      className="rounded-md border px-2 py-0.5 font-mono text-xs tabular-nums"
      style={{ borderColor: 'var(--line)', color: TONE_COLOR[tone] }}
      data-testid="unit-chip"
    >
      {formatClock(ms)} <span className="font-sans">{label}</span>
    </span>
  )
}

export interface ExamHeaderProps {
  title: string
  remainingMs: number
  unit: UnitTiming | null
  /** Time spent on the open question, shown when no budget runs. */
  spentMs: number
  flags: number
  level: string
  flagTone: Tone
  fullscreen: boolean
  onToggleFullscreen(): void
  canSubmit: boolean
  onSubmit(): void
  showNextQuestion: boolean
  onNextQuestion(): void
  showNextSection: boolean
  onNextSection(): void
  onEnd(): void
  busy: boolean
  /** The webcam's status chip, when the exam watches the camera. */
  camera?: ReactNode
}

const buttonClass = 'rounded-lg border px-3 py-1.5 text-sm font-medium disabled:opacity-50'
const buttonStyle = { background: 'var(--surface)', borderColor: 'var(--line)', color: 'var(--ink)' }

export function ExamHeader(p: ExamHeaderProps) {
  const budgeted = p.unit !== null && p.unit.budgetMs > 0
  return (
    <header
      className="flex flex-wrap items-center gap-3 border-b px-4 py-2"
      style={{ background: 'var(--surface)', borderColor: 'var(--line)' }}
    >
      <div className="flex items-center gap-2" data-testid="exam-timers">
        <span
          className="font-mono text-lg font-semibold tabular-nums"
          style={{ color: TONE_COLOR[overallTone(p.remainingMs)] }}
          data-testid="overall-timer"
        >
          {formatClock(p.remainingMs)}
        </span>
        {budgeted ? (
          <Chip
            ms={p.unit!.remainingMs}
            label={p.unit!.mode === 'question' ? 'this Q' : 'section'}
            tone={unitTone(p.unit!.remainingMs)}
          />
        ) : (
          <Chip ms={p.spentMs} label="this Q" tone="normal" />
        )}
        {p.unit?.mode === 'section' && p.unit.question && (
          <Chip ms={p.unit.question.remainingMs} label="this Q" tone={unitTone(p.unit.question.remainingMs)} />
        )}
      </div>
      <h1 className="min-w-0 flex-1 truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
        {p.title}
      </h1>
      <span
        className="rounded-full border px-2 py-0.5 text-xs font-medium"
        style={{
          borderColor: 'var(--line)',
          color: p.flagTone === 'normal' ? 'var(--text-soft)' : TONE_COLOR[p.flagTone],
        }}
        data-testid="flags-chip"
      >
        {flagsText(p.flags, p.level)}
      </span>
      {p.camera}
      <button
        type="button"
        className="rounded-lg border p-1.5"
        style={buttonStyle}
        onClick={p.onToggleFullscreen}
        aria-label={p.fullscreen ? 'Exit full screen' : 'Full screen'}
        title={p.fullscreen ? 'Exit full screen' : 'Full screen'}
      >
        {p.fullscreen ? <Minimize2 size={16} /> : <Maximize2 size={16} />}
      </button>
      <button
        type="button"
        className={buttonClass}
        style={buttonStyle}
        disabled={!p.canSubmit || p.busy}
        onClick={p.onSubmit}
      >
        Submit
      </button>
      {p.showNextQuestion && (
        <button type="button" className={buttonClass} style={buttonStyle} disabled={p.busy} onClick={p.onNextQuestion}>
          Next Q →
        </button>
      )}
      {p.showNextSection && (
        <button type="button" className={buttonClass} style={buttonStyle} disabled={p.busy} onClick={p.onNextSection}>
          Next Section →
        </button>
      )}
      <button
        type="button"
        className="rounded-lg px-3 py-1.5 text-sm font-semibold text-white disabled:opacity-50"
        style={{ background: 'var(--red-fill)' }}
        disabled={p.busy}
        onClick={p.onEnd}
      >
        End OA
      </button>
    </header>
  )
}
