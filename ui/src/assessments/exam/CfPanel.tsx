// The answer panel of a Codeforces question: the judge's problem page embedded beside a scratch code
// runner. The candidate submits on the judge itself; "Verify submission" looks for an accepted
// submission of their linked handle since the exam started (at most two hours back) and marks the
// question solved.

import {
  ExternalLink,
  EyeOff,
  Globe,
  Moon,
  PanelBottom,
  PanelLeft,
  PanelRight,
  RefreshCw,
  Sun,
  SunMoon,
  type LucideIcon,
} from 'lucide-react'
import { forwardRef, useCallback, useImperativeHandle, useState } from 'react'
import { useProfileHandles, readProfileHandles } from '@/core/profileHandles'
import { useSessionUser } from '@/core/session'
import { useTheme } from '@/core/ThemeContext'
import { useLocalRecord } from '@/core/useLocalRecord'
import {
  CF_EMBED,
  CF_WINDOW,
  DOCK_CHOICES,
  DockLayout,
  EmbeddedCfPanel,
  findAcceptedSubmission,
  openExternalWindow,
  parseDock,
  parseProblemUrl,
  parseViewerTheme,
  ScratchRunner,
  THEME_CHOICES,
  VIEWER_THEME_KEY,
  windowLabel,
  type PanelDock,
  type ViewerTheme,
} from '@/sites'
import { mirrorAddress, MIRROR_HOST } from './cfMirror'
import type { PanelHandle, PanelProps } from './panelTypes'
import {
  FOUND_TEXT,
  PanelNotes,
  VERIFY_FAILED_TEXT,
  IconTool,
  VerifyButton,
  failureText,
  pressedButton,
  useCheck,
  useQuestionMarks,
  useTransientMessage,
  verifyAfterMs,
} from './sitePanelParts'

export const CF_DOCK_KEY = 'quarn.cf.dock'
export const CF_SPLIT_PREFIX = 'quarn.cf.embed.split'

export const NO_HANDLE_TEXT = 'Add your Codeforces handle in Settings first, then check again.'
export const UNPARSABLE_TEXT = "This problem's Codeforces link couldn't be parsed — it can't be auto-verified."
export const NOT_FOUND_TEXT = 'No Accepted submission in the last 2 hours yet. Submit on Codeforces, then check again.'
export const RELOAD_TIP = "Reload the problem panel (use if it's blank or shows a check page)"
export const WINDOW_TIP = 'Open the problem in a separate app window instead'
export const HANDLE_TIP =
  'The Codeforces account linked to your Quarn profile — verification reads its submission history.'
export const NO_HANDLE_NOTE = 'No Codeforces handle linked — add it in Settings to enable verification.'
export const NO_LINK_NOTE = "Missing Codeforces link — this question can't be opened or verified."

const DOCK_ICONS: Record<PanelDock, LucideIcon> = {
  left: PanelLeft,
  bottom: PanelBottom,
  right: PanelRight,
  hidden: EyeOff,
}
const THEME_ICONS: Record<ViewerTheme, LucideIcon> = { light: Sun, dark: Moon, sync: SunMoon }
const same = (text: string) => text

function ChoiceGroup<T extends string>({
  label,
  choices,
  icons,
  value,
  onChange,
}: {
  label: string
  choices: readonly { id: T; label: string }[]
  icons: Record<T, LucideIcon>
  value: T
  onChange: (value: T) => void
}) {
  return (
    <div role="group" aria-label={label} className="flex shrink-0 gap-0.5 rounded-lg border border-[var(--line)] p-0.5">
      {choices.map((choice) => {
        const Icon: LucideIcon = icons[choice.id]
        const on = choice.id === value
        return (
          <button
            key={choice.id}
            type="button"
            title={choice.label}
            aria-label={choice.label}
            aria-pressed={on}
            onClick={() => onChange(choice.id)}
            className={`flex h-7 w-7 items-center justify-center rounded-md hover:bg-[var(--active)] ${on ? pressedButton : ''}`}
          >
            <Icon size={14} aria-hidden />
          </button>
        )
      })}
    </div>
  )
}

export const CfPanel = forwardRef<PanelHandle, PanelProps>(function CfPanel(
  { question, section, attemptId, startedAtMs, locked, covered, recordResult, onSubmitted },
  ref,
) {
  const slug = question.slug
  const title = question.title || slug
  const problemUrl = question.problemUrl ?? ''
  const uid = useSessionUser()?.uid ?? null
  const handles = useProfileHandles()
  const { theme: appTheme } = useTheme()
  const [dock, setDock] = useLocalRecord(CF_DOCK_KEY, parseDock, same)
  const [viewerTheme, setViewerTheme] = useLocalRecord(VIEWER_THEME_KEY, parseViewerTheme, same)
  const [onMirror, setOnMirror] = useState(false)
  const [reloads, setReloads] = useState(0)
  const [marks, mark] = useQuestionMarks(attemptId, slug)
  const [message, showMessage] = useTransientMessage()

  const label = windowLabel(CF_EMBED, slug)
  const solved = marks.verified === true
  const dark = viewerTheme === 'dark' || (viewerTheme === 'sync' && appTheme === 'dark')
  const mirrorUrl = mirrorAddress(problemUrl)
  const canMirror = mirrorUrl !== problemUrl
  const shownUrl = onMirror && canMirror ? mirrorUrl : problemUrl
  // Another dock puts the panel elsewhere in the tree; its page is embedded afresh there, since a
  // view adopted across the move can stay blank.
  const chooseDock = (next: PanelDock) => {
    if (next === dock) return
    setDock(next)
    setReloads((n) => n + 1)
  }

  const [verify, checking] = useCheck(async () => {
    const known = handles ?? (uid ? await readProfileHandles(uid) : null)
    const handle = known?.codeforcesHandle ?? ''
    if (!handle) return showMessage('error', NO_HANDLE_TEXT)
    const problem = parseProblemUrl(problemUrl)
    if (!problem) return showMessage('error', UNPARSABLE_TEXT)
    try {
      const found = await findAcceptedSubmission(handle, problem, { afterMs: verifyAfterMs(startedAtMs) })
      if (!found.accepted) return showMessage('info', NOT_FOUND_TEXT)
      recordResult(slug, { verdict: 'Accepted', ...(found.whenMs !== null ? { timeMs: found.whenMs } : {}) })
      mark({ verified: true })
      onSubmitted(slug, { verdict: 'Accepted' })
      showMessage('ok', FOUND_TEXT)
    } catch (error) {
      showMessage('error', failureText(error, VERIFY_FAILED_TEXT))
    }
  })

  useImperativeHandle(
    ref,
    () => ({
      kind: 'cf' as const,
      slug,
      submit: () => (locked || solved ? null : verify()),
      hasContent: () => solved,
    }),
    [slug, locked, solved, verify],
  )

  const openWindow = useCallback(
    () =>
      void openExternalWindow({ label: windowLabel(CF_WINDOW, slug), url: shownUrl, title: `Codeforces — ${title}` }),
    [slug, shownUrl, title],
  )

  const problemPane = (
    <div className="h-full min-h-0 overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]">
      {problemUrl ? (
        <EmbeddedCfPanel
          label={label}
          url={shownUrl}
          dark={dark}
          hidden={covered}
          reloadNonce={reloads}
          onOpenExternally={openWindow}
        />
      ) : null}
    </div>
  )
  const mirrorTip = !MIRROR_HOST
    ? 'No Codeforces mirror is set up in this build'
    : onMirror
      ? 'Load the problem from Codeforces itself'
      : `Load the problem from the Codeforces mirror (${MIRROR_HOST})`

  return (
    <div className="flex h-full min-h-0 flex-col gap-2" data-panel-kind="cf">
      <div className="flex shrink-0 flex-wrap items-center gap-2">
        <ChoiceGroup
          label="Problem panel position"
          choices={DOCK_CHOICES}
          icons={DOCK_ICONS}
          value={dock}
          onChange={chooseDock}
        />
        <ChoiceGroup
          label="Problem viewer theme"
          choices={THEME_CHOICES}
          icons={THEME_ICONS}
          value={viewerTheme}
          onChange={setViewerTheme}
        />
        <IconTool icon={RefreshCw} tip={RELOAD_TIP} disabled={!problemUrl} onClick={() => setReloads((n) => n + 1)} />
        <IconTool
          icon={Globe}
          tip={mirrorTip}
          pressed={onMirror && canMirror}
          disabled={!canMirror}
          onClick={() => {
            setOnMirror(!onMirror)
            setReloads((n) => n + 1)
          }}
        />
        <IconTool icon={ExternalLink} tip={WINDOW_TIP} disabled={!problemUrl} onClick={openWindow} />
        <div className="min-w-0 flex-1" />
        <VerifyButton
          text="Verify submission"
          locked={locked}
          verified={solved}
          checking={checking}
          onVerify={() => void verify()}
        />
      </div>
      <PanelNotes
        site="Codeforces"
        hasLink={!!problemUrl}
        handle={handles ? handles.codeforcesHandle : null}
        handleTip={HANDLE_TIP}
        noHandleNote={NO_HANDLE_NOTE}
        noLinkNote={NO_LINK_NOTE}
        message={message}
      />
      <div className="min-h-0 flex-1">
        <DockLayout
          dock={dock}
          splitKeyPrefix={CF_SPLIT_PREFIX}
          panel={problemPane}
          runner={<ScratchRunner slug={slug} section={section} title={title} showTimer={false} />}
        />
      </div>
    </div>
  )
})
