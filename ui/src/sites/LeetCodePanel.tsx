// A lecture's LeetCode problem, embedded beside the video, with the user's LeetCode sign-in state.
// The user signs in inside the panel or in the separate window (all web views share one cookie
// store); the panel only reads the state.

import { ArrowLeft, CheckCircle2, CircleAlert, ExternalLink, Maximize2, Minimize2, RefreshCw } from 'lucide-react'
import { useEffect, useState, type ReactNode } from 'react'
import { LEETCODE_WINDOW, leetcodeLoginStatus, openExternalWindow, PLAYLIST_LEETCODE, windowLabel } from './appWindows'
import { EmbeddedCfPanel } from './EmbeddedCfPanel'

export const LOGIN_POLL_MS = 4000
export const SIGNED_IN_TEXT = 'Signed in to LeetCode'
export const SIGNED_OUT_TEXT = 'Not signed in — use "Open in a separate window" to sign in'

export interface LeetCodePanelProps {
  /** The lecture id. */
  id: string
  title: string
  problemUrl: string
  hidden?: boolean
  /** Back to the lecture's notes. */
  onClose?: () => void
  isMaximized?: boolean
  /** The workspace's reading mode. */
  onToggleMaximize?: () => void
}

const iconButton =
  'flex h-7 w-7 shrink-0 items-center justify-center rounded-md border border-[var(--line)] text-[var(--text)] hover:bg-[var(--active)]'

/** A header button showing only its icon; `tip` is its tooltip and its name. */
function IconButton({ tip, onClick, children }: { tip: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={iconButton} title={tip} aria-label={tip} onClick={onClick}>
      {children}
    </button>
  )
}

export function LeetCodePanel({
  id,
  title,
  problemUrl,
  hidden = false,
  onClose,
  isMaximized = false,
  onToggleMaximize,
}: LeetCodePanelProps) {
  const label = windowLabel(PLAYLIST_LEETCODE, id)
  const [reloads, setReloads] = useState(0)
  const [signedIn, setSignedIn] = useState(false)

  useEffect(() => {
    let mounted = true
    const ask = () =>
      void leetcodeLoginStatus(label).then((status) => {
        if (mounted) setSignedIn(status.signedIn)
      })
    ask()
    const poll = window.setInterval(ask, LOGIN_POLL_MS)
    return () => {
      mounted = false
      window.clearInterval(poll)
    }
  }, [label])

  const openWindow = () =>
    void openExternalWindow({
      label: windowLabel(LEETCODE_WINDOW, id),
      url: problemUrl,
      title: `LeetCode — ${title || id}`,
    })

  const state = signedIn ? SIGNED_IN_TEXT : SIGNED_OUT_TEXT
  const readingLabel = isMaximized ? 'Exit reading mode' : 'Reading mode'

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex shrink-0 items-center gap-2 border-b border-[var(--line)] px-3 py-2">
        <span className="rounded bg-[var(--orange)]/15 px-1.5 py-0.5 text-xs font-semibold text-[var(--orange)]">
          LeetCode
        </span>
        <p className="min-w-0 flex-1 truncate text-sm font-semibold text-[var(--text-h)]" title={title}>
          {title}
        </p>
        <span
          role="img"
          title={state}
          aria-label={state}
          data-signed-in={signedIn ? 'true' : 'false'}
          className={signedIn ? 'text-[var(--green)]' : 'text-[var(--text-soft)]'}
        >
          {signedIn ? <CheckCircle2 size={16} aria-hidden /> : <CircleAlert size={16} aria-hidden />}
        </span>
        <IconButton tip="Reload the problem panel" onClick={() => setReloads((n) => n + 1)}>
          <RefreshCw size={14} aria-hidden />
        </IconButton>
        <IconButton tip="Open in a separate app window instead" onClick={openWindow}>
          <ExternalLink size={14} aria-hidden />
        </IconButton>
        {onToggleMaximize && (
          <button
            type="button"
            className={iconButton}
            title={isMaximized ? 'Exit reading mode' : 'Reading mode (full-width problem)'}
            aria-label={readingLabel}
            aria-pressed={isMaximized}
            onClick={onToggleMaximize}
          >
            {isMaximized ? <Minimize2 size={14} aria-hidden /> : <Maximize2 size={14} aria-hidden />}
          </button>
        )}
        {onClose && (
          <IconButton tip="Back to notes" onClick={onClose}>
            <ArrowLeft size={14} aria-hidden />
          </IconButton>
        )}
      </div>
      <div className="min-h-0 flex-1">
        <EmbeddedCfPanel
          label={label}
          url={problemUrl}
          hidden={hidden}
          reloadNonce={reloads}
          onOpenExternally={openWindow}
        />
      </div>
    </div>
  )
}
