// The exam's three confirmations (skip a question, leave a section, end the OA) and the overlay
// shown while the exam is being ended. Escape cancels and Enter confirms, except while busy.

import type { ReactNode } from 'react'
import { LoaderCircle } from 'lucide-react'
import { Modal } from '@/core/components/Modal'
import { primaryButtonClass, primaryButtonStyle, secondaryButtonClass, secondaryButtonStyle } from '@/core/theme'
import { useShortcuts } from '@/core/shortcuts'
import { formatClock } from './examFlow'

interface ExamDialogProps {
  title: string
  cancelLabel: string
  confirmLabel: string
  busy: boolean
  onCancel(): void
  onConfirm(): void
  children: ReactNode
}

function ExamDialog({ title, cancelLabel, confirmLabel, busy, onCancel, onConfirm, children }: ExamDialogProps) {
  // held even while busy and under any modifier, so nothing behind the dialog acts on them
  useShortcuts(
    [
      {
        keys: 'Escape',
        run: () => {
          if (!busy) onCancel()
        },
        typing: true,
        anyModifiers: true,
        stop: 'propagation',
      },
      {
        keys: 'Enter',
        run: () => {
          if (!busy) onConfirm()
        },
        typing: true,
        anyModifiers: true,
        stop: 'propagation',
      },
    ],
    { phase: 'capture' },
  )
  return (
    <Modal label={title} maxHeight="36rem" maxWidth="34rem">
      <div className="flex flex-col gap-3 overflow-auto p-5 text-sm" style={{ color: 'var(--ink)' }}>
        <h2 className="text-base font-semibold">{title}</h2>
        {children}
        <div className="mt-2 flex justify-end gap-2">
          <button
            type="button"
            className={secondaryButtonClass}
            style={secondaryButtonStyle}
            disabled={busy}
            onClick={onCancel}
          >
            {cancelLabel}
          </button>
          <button
            type="button"
            className={primaryButtonClass}
            style={primaryButtonStyle}
            disabled={busy}
            onClick={onConfirm}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </Modal>
  )
}

function TimeRow({ label, ms, highlight = false }: { label: string; ms: number; highlight?: boolean }) {
  return (
    <div
      className="flex justify-between rounded-md border px-3 py-1.5"
      style={{
        borderColor: highlight ? 'var(--orange)' : 'var(--line)',
        color: highlight ? 'var(--orange)' : 'var(--ink)',
      }}
    >
      <span>{label}</span>
      <span className="font-mono tabular-nums">{formatClock(ms)}</span>
    </div>
  )
}

interface Common {
  busy: boolean
  onCancel(): void
  onConfirm(): void
}

export function SkipQuestionDialog(
  p: Common & { questionTitle: string; hasBudget: boolean; questionLeftMs: number; overallLeftMs: number },
) {
  return (
    <ExamDialog title="Skip this question?" cancelLabel="Keep working" confirmLabel="Skip question" {...p}>
      <p>
        Questions are one-way — once you skip {p.questionTitle}, you won't be able to come back
        {p.hasBudget
          ? ', and its remaining time is permanently lost (deducted from the main OA timer, not carried over).'
          : '.'}
      </p>
      {p.hasBudget && <TimeRow label="Left on this question" ms={p.questionLeftMs} />}
      <TimeRow label="Left overall" ms={p.overallLeftMs} />
    </ExamDialog>
  )
}

export function NextSectionDialog(
  p: Common & {
    section: string
    next: string | null
    answered: number
    total: number
    sectionLeftMs: number
    overallLeftMs: number
  },
) {
  const timeLeft = p.sectionLeftMs > 30_000
  return (
    <ExamDialog
      title={`Move on to ${p.next ?? 'the end of the OA'}?`}
      cancelLabel="Keep working here"
      confirmLabel="Move to next section"
      {...p}
    >
      <p>
        Sections are one-way — once you move on, {p.section} locks for good and you won't be able to come back or change
        your answers there.
      </p>
      <p className="font-medium">
        {p.answered} of {p.total} questions answered in {p.section}
      </p>
      <TimeRow label={`Left in ${p.section}`} ms={p.sectionLeftMs} highlight={timeLeft} />
      <TimeRow label="Left overall" ms={p.overallLeftMs} />
      {timeLeft && (
        <p style={{ color: 'var(--orange)' }}>You still have time left in {p.section} — it won't carry over.</p>
      )}
    </ExamDialog>
  )
}

export function EndExamDialog(p: Common & { attempted: number; total: number }) {
  return (
    <ExamDialog title="Submit your Online Assessment?" cancelLabel="Cancel" confirmLabel="Submit & End OA" {...p}>
      <p>
        Once submitted, you will not be able to make further changes. Everything is judged right here on your machine,
        so your detailed analysis is ready the moment you submit.
      </p>
      <p className="font-medium">
        {p.attempted} of {p.total} questions attempted
      </p>
      <p className="text-xs" style={{ color: 'var(--text-soft)' }}>
        Any code or answers you haven't submitted yet are graded automatically as part of ending the OA, so nothing you
        attempted is lost. For coding questions you already submitted, the <strong>submitted</strong> version is what
        counts — edits made after your last submit aren't judged.
      </p>
    </ExamDialog>
  )
}

export function EndingOverlay() {
  return (
    <Modal label="Finalizing your OA" maxHeight="20rem" maxWidth="26rem">
      <div className="flex flex-col items-center gap-3 p-6 text-center" style={{ color: 'var(--ink)' }}>
        <LoaderCircle className="animate-spin" size={28} style={{ color: 'var(--blue)' }} />
        <p className="font-semibold">Finalizing your OA — collecting and grading your answers…</p>
        <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
          This can take a moment if unsubmitted code needs judging. Don't close the app.
        </p>
      </div>
    </Modal>
  )
}
