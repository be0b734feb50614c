// The answer panel of a LeetCode question: the problem page embedded (its label lets the page hand
// the recent-accepted answer back to the core), the candidate's LeetCode sign-in state, a Verify
// that reads their recent accepted submissions through the panel, and a self-reported status.

import { AppWindow, CheckCircle2, Globe, LogIn, RefreshCw } from 'lucide-react'
import { forwardRef, useCallback, useEffect, useImperativeHandle, useState } from 'react'
import { onFocusChanged } from '@/core/windowFocus'
import { readProfileHandles, useProfileHandles } from '@/core/profileHandles'
import { useSessionUser } from '@/core/session'
import { settings } from '@/core/settings'
import {
  EmbeddedCfPanel,
  LEETCODE_EMBED,
  LEETCODE_SIGNIN,
  LEETCODE_WINDOW,
  leetCodeSlugFromUrl,
  leetcodeLoginStatus,
  navigateWebview,
  openExternalWindow,
  openInBrowser,
  verifyLeetCodeAccepted,
  windowLabel,
} from '@/sites'
import type { PanelHandle, PanelProps } from './panelTypes'
import {
  FOUND_TEXT,
  PanelNotes,
  VERIFY_FAILED_TEXT,
  IconTool,
  VerifyButton,
  failureText,
  pressedButton,
  toolButton,
  useCheck,
  useQuestionMarks,
  useTransientMessage,
  verifyAfterMs,
} from './sitePanelParts'

export const NO_USER_TEXT = 'Add your LeetCode username in Settings first, then check again.'
export const UNPARSABLE_TEXT = "This question's LeetCode link couldn't be parsed — it can't be auto-verified."
export const STALE_TEXT =
  "Found an Accepted submission for this question, but it's from before this check window — solve (or resubmit) it again, then check again."
export const NOT_FOUND_TEXT =
  'No Accepted submission found in the last 2 hours yet. Submit on LeetCode, then check again.'
export const SAVE_FAILED_TEXT = "Couldn't save your status — try again."
export const USER_TIP =
  'The LeetCode username linked to your Quarn profile — verification reads its public submissions.'
export const NO_USER_NOTE = 'No LeetCode username linked — add it in Settings to enable Verify.'
export const NO_LINK_NOTE = "Missing LeetCode link — this question can't be opened."

export const noSubmissionsText = (user: string) =>
  `LeetCode returned no recent submissions for "${user}". Check the username in Settings, and that your LeetCode profile's recent submissions aren't set to private.`

/** The sign-in state is asked again after 4 s, each wait half as long again, never over 30 s. */
export const LOGIN_POLL_FIRST_MS = 4000
export const LOGIN_POLL_MAX_MS = 30_000
export const nextLoginPollMs = (waitMs: number) => Math.min(LOGIN_POLL_MAX_MS, waitMs * 1.5)

/** Pages the panel is sent back from: the site's lists and its sign-in page. */
const BOUNCE_PREFIXES = ['/problemset', '/accounts/login']
/** At most one bounce per this long, per panel. */
export const BOUNCE_GAP_MS = 1500

export const SELF_STATUSES = [
  { id: 'solved', label: 'Solved' },
  { id: 'partial', label: 'Partial' },
  { id: 'skipped', label: 'Skipped' },
] as const
export type SelfStatus = (typeof SELF_STATUSES)[number]['id']

// label -> the path its panel last finished loading, and when it was last sent back; both outlive
// the component, so a panel shown again knows where its (adopted) page stands.
const lastPaths = new Map<string, string>()
const lastBounces = new Map<string, number>()

/** Test hook: forgets the panels' paths and bounces. */
export function forgetPanelPaths() {
  lastPaths.clear()
  lastBounces.clear()
}

function pathOf(address: string): string | null {
  try {
    return new URL(address).pathname
  } catch {
    return null
  }
}

const isBouncePath = (path: string) => BOUNCE_PREFIXES.some((prefix) => path.startsWith(prefix))

/** The site's sign-in page, returning to `problemUrl`'s path afterwards. */
export function signInAddress(problemUrl: string): string {
  const back = pathOf(problemUrl) ?? '/'
  return `${settings.leetcodeSite}/accounts/login/?next=${encodeURIComponent(back)}`
}

export interface LeetCodeExamPanelProps extends PanelProps {
  /** The page's tools toggle: false folds the toolbar away. */
  toolsOpen?: boolean
}

export const LeetCodeExamPanel = forwardRef<PanelHandle, LeetCodeExamPanelProps>(function LeetCodeExamPanel(
  { question, attemptId, startedAtMs, locked, covered, recordResult, onSubmitted, trackGrading, toolsOpen = true },
  ref,
) {
  const slug = question.slug
  const title = question.title || slug
  const problemUrl = question.problemUrl ?? ''
  const label = windowLabel(LEETCODE_EMBED, slug)
  const uid = useSessionUser()?.uid ?? null
  const handles = useProfileHandles()
  const [marks, mark] = useQuestionMarks(attemptId, slug)
  const [reloads, setReloads] = useState(0)
  const [signedIn, setSignedIn] = useState<boolean | null>(null)
  const [message, showMessage] = useTransientMessage()
  const selfStatus = marks.selfStatus ?? null

  const bounce = useCallback(() => {
    const now = Date.now()
    if (now - (lastBounces.get(label) ?? -Infinity) < BOUNCE_GAP_MS) return
    lastBounces.set(label, now)
    void navigateWebview(label, problemUrl).catch(() => undefined)
  }, [label, problemUrl])

  const onNavigated = useCallback(
    (address: string) => {
      const path = pathOf(address)
      if (path === null) return
      lastPaths.set(label, path)
      if (problemUrl && isBouncePath(path)) bounce()
    },
    [label, problemUrl, bounce],
  )

  // a panel shown again whose page was left on a list or the sign-in page goes back to the problem
  useEffect(() => {
    const path = lastPaths.get(label)
    if (problemUrl && path !== undefined && isBouncePath(path)) bounce()
  }, [label, problemUrl, bounce])

  // The sign-in state: asked at once, then with growing waits while signed out, and whenever the
  // window gets the focus back (the candidate may have signed in elsewhere). Turning signed in sends
  // the panel to the problem, away from whatever the site showed a signed-out visitor.
  useEffect(() => {
    let live = true
    let timer: number | undefined
    let wait = LOGIN_POLL_FIRST_MS
    let known: boolean | null = null
    const ask = async () => {
      const status = await leetcodeLoginStatus(label)
      if (!live) return
      const now = status.signedIn
      if (known === false && now && problemUrl) void navigateWebview(label, problemUrl).catch(() => undefined)
      known = now
      setSignedIn(now)
      window.clearTimeout(timer)
      timer = undefined
      if (now) {
        wait = LOGIN_POLL_FIRST_MS
        return
      }
      timer = window.setTimeout(() => void ask(), wait)
      wait = nextLoginPollMs(wait)
    }
    void ask()
    let offFocus: (() => void) | null = null
    void onFocusChanged((focused) => {
      if (focused && live) void ask()
    }).then(
      (off) => {
        if (live) offFocus = off
        else off()
      },
      () => undefined,
    )
    return () => {
      live = false
      window.clearTimeout(timer)
      offFocus?.()
    }
  }, [label, problemUrl])

  const report = useCallback(
    (status: SelfStatus, whenMs?: number): Promise<void> => {
      if (marks.selfStatus === status) return Promise.resolve()
      const promise = Promise.resolve().then(() => {
        const verdict = status === 'solved' ? 'Accepted' : null
        recordResult(slug, {
          selfStatus: status,
          ...(verdict ? { verdict } : {}),
          ...(whenMs !== undefined ? { timeMs: whenMs } : {}),
        })
        mark({ selfStatus: status })
        onSubmitted(slug, verdict ? { verdict } : {})
      })
      trackGrading(promise)
      return promise.catch((error: unknown) => showMessage('error', failureText(error, SAVE_FAILED_TEXT)))
    },
    [marks.selfStatus, slug, recordResult, mark, onSubmitted, trackGrading, showMessage],
  )

  const [verify, checking] = useCheck(async () => {
    const known = handles ?? (uid ? await readProfileHandles(uid) : null)
    const user = known?.leetcodeHandle ?? ''
    if (!user) return showMessage('error', NO_USER_TEXT)
    const problemSlug = leetCodeSlugFromUrl(problemUrl)
    if (!problemSlug) return showMessage('error', UNPARSABLE_TEXT)
    try {
      const found = await verifyLeetCodeAccepted(user, problemSlug, { afterMs: verifyAfterMs(startedAtMs), label })
      if (found.accepted) {
        mark({ verified: true })
        showMessage('ok', FOUND_TEXT)
        await report('solved', found.whenMs ?? undefined)
      } else if (found.totalCount === 0) showMessage('info', noSubmissionsText(user))
      else if (found.staleMatch !== null && found.staleMatch !== undefined) showMessage('info', STALE_TEXT)
      else showMessage('info', NOT_FOUND_TEXT)
    } catch (error) {
      showMessage('error', failureText(error, VERIFY_FAILED_TEXT))
    }
  })

  useImperativeHandle(
    ref,
    () => ({
      kind: 'leetcode' as const,
      slug,
      submit: () => null,
      hasContent: () => selfStatus !== null,
    }),
    [slug, selfStatus],
  )

  const openWindow = useCallback(
    () =>
      void openExternalWindow({
        label: windowLabel(LEETCODE_WINDOW, slug),
        url: problemUrl,
        title: `LeetCode — ${title}`,
      }),
    [slug, problemUrl, title],
  )
  const openSignIn = () =>
    void openExternalWindow({ label: LEETCODE_SIGNIN, url: signInAddress(problemUrl), title: 'Sign in to LeetCode' })

  const verified = marks.verified === true

  return (
    <div className="flex h-full min-h-0 flex-col gap-2" data-panel-kind="leetcode">
      {toolsOpen && (
        <div className="flex shrink-0 flex-wrap items-center gap-2" role="toolbar" aria-label="LeetCode tools">
          <IconTool
            icon={RefreshCw}
            tip="Reload the problem panel"
            disabled={!problemUrl}
            onClick={() => setReloads((n) => n + 1)}
          />
          {signedIn ? (
            <span
              className={`${toolButton} border-[var(--green)] text-[var(--green)] hover:bg-transparent`}
              data-signed-in="true"
            >
              <CheckCircle2 size={14} aria-hidden /> Signed in
            </span>
          ) : (
            <button type="button" className={toolButton} onClick={openSignIn} data-signed-in="false">
              <LogIn size={14} aria-hidden /> Sign in
            </button>
          )}
          <IconTool icon={AppWindow} tip="Open in a separate app window" disabled={!problemUrl} onClick={openWindow} />
          <button
            type="button"
            className={toolButton}
            disabled={!problemUrl}
            onClick={() => void openInBrowser(problemUrl)}
          >
            <Globe size={14} aria-hidden /> Open in browser
          </button>
          <div className="min-w-0 flex-1" />
          <VerifyButton
            text="Verify"
            locked={locked}
            verified={verified}
            checking={checking}
            onVerify={() => void verify()}
          />
          <div role="group" aria-label="Your status" className="flex shrink-0 gap-1">
            {SELF_STATUSES.map((status) => (
              <button
                key={status.id}
                type="button"
                title={`Report this question as ${status.label}`}
                aria-pressed={selfStatus === status.id}
                disabled={locked}
                onClick={() => void report(status.id)}
                className={`${toolButton} ${selfStatus === status.id ? pressedButton : ''}`}
              >
                {status.label}
              </button>
            ))}
          </div>
        </div>
      )}
      <PanelNotes
        site="LeetCode"
        hasLink={!!problemUrl}
        handle={handles ? handles.leetcodeHandle : null}
        handleTip={USER_TIP}
        noHandleNote={NO_USER_NOTE}
        noLinkNote={NO_LINK_NOTE}
        message={message}
      />
      <div className="min-h-0 flex-1 overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]">
        {problemUrl ? (
          <EmbeddedCfPanel
            label={label}
            url={problemUrl}
            hidden={covered}
            reloadNonce={reloads}
            onOpenExternally={openWindow}
            onNavigated={onNavigated}
          />
        ) : null}
      </div>
    </div>
  )
})
