// What the two outside-judge panels of the exam share: the window a verification looks back over,
// the short-lived verification message, the per-question state that outlives a panel's remount, and
// the toolbar's buttons and the small notes under it.

import { CirclePause, Loader2, Lock, ShieldCheck, type LucideIcon } from 'lucide-react'
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react'

/** A verification looks back this far, and never before the exam started. */
export const VERIFY_LOOKBACK_MS = 2 * 60 * 60 * 1000
/** How long a verification message stays. */
export const MESSAGE_MS = 6000

export const FOUND_TEXT = 'Accepted submission found — this question is marked solved.'
export const VERIFY_FAILED_TEXT = 'Verification failed — try again in a moment.'

export function verifyAfterMs(startedAtMs: number | null, now = Date.now()): number {
  return Math.max(now - VERIFY_LOOKBACK_MS, startedAtMs ?? 0)
}

/** A failure's own message, else `fallback`. */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message
  if (typeof error === 'string' && error) return error
  return fallback
}

/**
 * A check the candidate (or the page) may start again while it runs: a second start is answered by
 * the running one. `checking` is true meanwhile.
 */
export function useCheck(run: () => Promise<void>) {
  const [checking, setChecking] = useState(false)
  const latest = useRef(run)
  const inFlight = useRef<Promise<void> | null>(null)
  useEffect(() => {
    latest.current = run
  })
  const check = useCallback((): Promise<void> => {
    if (inFlight.current) return inFlight.current
    setChecking(true)
    const promise = latest.current().finally(() => {
      inFlight.current = null
      setChecking(false)
    })
    inFlight.current = promise
    return promise
  }, [])
  return [check, checking] as const
}

export type MessageTone = 'ok' | 'info' | 'error'
export interface PanelMessage {
  tone: MessageTone
  text: string
}

/** A message that clears itself `MESSAGE_MS` after it was shown; a newer one restarts the wait. */
export function useTransientMessage() {
  const [message, setMessage] = useState<PanelMessage | null>(null)
  const timer = useRef<number | undefined>(undefined)
  useEffect(() => () => window.clearTimeout(timer.current), [])
  const show = useCallback((tone: MessageTone, text: string) => {
    window.clearTimeout(timer.current)
    setMessage({ tone, text })
    timer.current = window.setTimeout(() => setMessage(null), MESSAGE_MS)
  }, [])
  return [message, show] as const
}

export interface QuestionMarks {
  /** A verification found an accepted submission. */
  verified?: boolean
  /** The status the candidate reported (LeetCode): "solved", "partial" or "skipped". */
  selfStatus?: string
}

// attempt id + slug -> what the panel learnt about the question; kept for the page's life, so going
// back to a question shows what was already verified or reported.
const marks = new Map<string, QuestionMarks>()
const marksKey = (attemptId: string, slug: string) => `${attemptId}\n${slug}`

/** Test hook: forgets every question's marks. */
export function forgetQuestionMarks() {
  marks.clear()
}

export function useQuestionMarks(attemptId: string, slug: string) {
  const key = marksKey(attemptId, slug)
  const [state, setState] = useState(() => ({ key, value: marks.get(key) ?? {} }))
  let current = state
  if (state.key !== key) {
    current = { key, value: marks.get(key) ?? {} }
    setState(current)
  }
  const update = useCallback(
    (patch: QuestionMarks) => {
      const value = { ...(marks.get(key) ?? {}), ...patch }
      marks.set(key, value)
      setState({ key, value })
    },
    [key],
  )
  return [current.value, update] as const
}

export const toolButton =
  'flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-lg border border-[var(--line)] px-2 text-sm text-[var(--text)] hover:bg-[var(--active)] disabled:cursor-not-allowed disabled:opacity-50'
export const iconButton =
  'flex h-8 w-8 shrink-0 items-center justify-center rounded-lg border border-[var(--line)] text-[var(--text)] hover:bg-[var(--active)] disabled:cursor-not-allowed disabled:opacity-50'
/** A Verify that found the solution: shown as done rather than greyed out. */
export const solvedButton =
  'flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-lg border border-[var(--green)] px-2 text-sm text-[var(--green)] disabled:cursor-default'
export const pressedButton = 'bg-[var(--active)] text-[var(--blue)]'

export interface IconToolProps {
  icon: LucideIcon
  /** The tooltip, also the button's name. */
  tip: string
  disabled?: boolean
  /** Given for a button that toggles: shown pressed while true. */
  pressed?: boolean
  onClick: () => void
}

/** A toolbar button showing only its icon. */
export function IconTool({ icon: Icon, tip, disabled, pressed, onClick }: IconToolProps) {
  return (
    <button
      type="button"
      className={pressed ? `${iconButton} ${pressedButton}` : iconButton}
      title={tip}
      aria-label={tip}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon size={14} aria-hidden />
    </button>
  )
}

export interface VerifyButtonProps {
  /** What the button says before a check has found the solution. */
  text: string
  locked: boolean
  /** A check found an accepted submission. */
  verified: boolean
  checking: boolean
  onVerify: () => void
}

/** The judge panels' Verify: locked with the question, spinning while it checks, done once verified. */
export function VerifyButton({ text, locked, verified, checking, onVerify }: VerifyButtonProps) {
  let label = text
  if (locked) label = 'Locked'
  else if (verified) label = 'Verified — solved'
  else if (checking) label = 'Checking…'
  const Icon = locked ? Lock : checking ? Loader2 : ShieldCheck
  return (
    <button
      type="button"
      className={verified ? solvedButton : toolButton}
      disabled={locked || verified || checking}
      onClick={onVerify}
    >
      <Icon size={14} className={checking && !locked ? 'animate-spin' : ''} aria-hidden />
      {label}
    </button>
  )
}

const TONES: Record<MessageTone, string> = {
  ok: 'text-[var(--green)]',
  info: 'text-[var(--text-soft)]',
  error: 'text-red-600 dark:text-red-400',
}

export function MessageLine({ message }: { message: PanelMessage | null }) {
  return (
    <p role="status" className={`min-h-[1.25rem] text-sm ${message ? TONES[message.tone] : ''}`}>
      {message?.text ?? ''}
    </p>
  )
}

export function idlePauseText(site: string): string {
  return `Idle detection is paused for this question while you read on the ${site} site. App switching and clipboard monitoring stay active.`
}

export function IdlePauseMarker({ site }: { site: string }) {
  const text = idlePauseText(site)
  return (
    <span
      role="img"
      title={text}
      aria-label={text}
      className="flex shrink-0 items-center gap-1 text-xs text-[var(--text-soft)]"
    >
      <CirclePause size={14} aria-hidden /> Idle paused
    </span>
  )
}

export interface PanelNotesProps {
  /** The judge's name as the candidate knows it. */
  site: string
  hasLink: boolean
  /** The linked handle; null while the profile is still being read. */
  handle: string | null
  handleTip: string
  noHandleNote: string
  noLinkNote: string
  message: PanelMessage | null
}

/**
 * The line under a judge panel's toolbar: "as <handle>" (what the handle is used for as its
 * tooltip) or the hint to link one, or the missing link; the idle-pause marker; the last message.
 */
export function PanelNotes({ site, hasLink, handle, handleTip, noHandleNote, noLinkNote, message }: PanelNotesProps) {
  let account: ReactNode = null
  if (!hasLink) account = <span className="text-xs text-[var(--orange)]">{noLinkNote}</span>
  else if (handle === '') account = <span className="text-xs text-[var(--orange)]">{noHandleNote}</span>
  else if (handle !== null)
    account = (
      <span className="truncate text-xs text-[var(--text-soft)]" title={handleTip}>
        as <b className="text-[var(--text-h)]">{handle}</b>
      </span>
    )
  return (
    <div className="flex min-w-0 flex-wrap items-center gap-x-3 gap-y-1">
      {account}
      <IdlePauseMarker site={site} />
      <MessageLine message={message} />
    </div>
  )
}
