import { AlertCircle, Check, Download, Loader2 } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { FailureDetails } from '@/core/components/FailureDetails'
import { useSessionUser } from '@/core/session'
import { ContentDownloadError, downloadAllContent } from '@/core/sync'

const SETTLE_MS = 4000

type Phase = 'idle' | 'syncing' | 'done' | 'error'

export function ContentDownloadButton({
  variant = 'button',
  idleLabel = 'Download content',
  className = '',
}: {
  variant?: 'button' | 'pill'
  idleLabel?: string
  className?: string
}) {
  const user = useSessionUser()
  const [phase, setPhase] = useState<Phase>('idle')
  const [message, setMessage] = useState('')
  const [details, setDetails] = useState<string | null>(null)
  const running = useRef(false)
  const timer = useRef(0)
  const mounted = useRef(true)
  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
      window.clearTimeout(timer.current)
    }
  }, [])

  const idleLater = () => {
    window.clearTimeout(timer.current)
    timer.current = window.setTimeout(() => {
      setPhase('idle')
      setMessage('')
      setDetails(null)
    }, SETTLE_MS)
  }

  const settle = (next: Phase, text: string, underlying: string | null = null) => {
    running.current = false
    if (!mounted.current) return
    setPhase(next)
    setMessage(text)
    setDetails(underlying)
    idleLater()
  }

  // the error stays while its details are open, and goes the usual time after they close
  const detailsToggled = (open: boolean) => {
    if (open) window.clearTimeout(timer.current)
    else idleLater()
  }

  const click = () => {
    if (running.current) return
    running.current = true
    window.clearTimeout(timer.current)
    setPhase('syncing')
    setMessage('')
    setDetails(null)
    downloadAllContent(user).then(
      () => settle('done', 'Content is up to date'),
      (e: unknown) =>
        settle(
          'error',
          (e instanceof Error && e.message) || 'Couldn’t download content. Please try again.',
          e instanceof ContentDownloadError ? e.details : null,
        ),
    )
  }

  const Icon = phase === 'syncing' ? Loader2 : phase === 'done' ? Check : phase === 'error' ? AlertCircle : Download
  const label =
    phase === 'syncing' ? 'Downloading…' : phase === 'done' ? 'Downloaded' : phase === 'error' ? 'Try again' : idleLabel
  const tone =
    phase === 'error'
      ? 'border-red-500/40 text-red-500'
      : phase === 'done'
        ? 'border-[var(--green)]/40 text-[var(--green)]'
        : 'border-[var(--line-strong)] text-[var(--text-h)]'
  const shape = variant === 'pill' ? 'rounded-full px-4 py-1.5' : 'rounded-lg px-3 py-1.5'
  return (
    <div className={`inline-flex flex-col items-start gap-1 ${className}`.trim()}>
      <button
        type="button"
        title="Download all Quarn content (problems, notes, CP Sheet) now"
        disabled={phase === 'syncing'}
        onClick={click}
        className={`inline-flex items-center gap-2 border bg-[var(--surface)] text-sm font-medium ${shape} ${tone}`}
      >
        <Icon size={15} className={phase === 'syncing' ? 'animate-spin' : undefined} aria-hidden />
        {label}
      </button>
      {phase === 'error' && message && (
        <div role="alert" className="max-w-xs">
          <p className="text-xs text-red-500">{message}</p>
          <FailureDetails details={details} onToggle={detailsToggled} />
        </div>
      )}
      {phase === 'done' && <p className="text-xs text-[var(--text-soft)]">{message}</p>}
    </div>
  )
}
