// The working area of a competitive-programming problem: the code runner beside a problem panel whose
// tabs show the judge's page embedded, the written solution behind a reveal and the user's notes,
// both annotatable. The panel docks left, right or below the runner, or hides.

import { Bold, Italic, Underline } from 'lucide-react'
import { useCallback, useRef, useState, type KeyboardEvent, type ReactNode } from 'react'
import { GatedContent } from '@/core/components/GatedContent'
import { TabStrip } from '@/core/components/TabStrip'
import { parseReveal, qnotesKey, revealKey, type Reveal } from '@/core/questionRecords'
import { useSessionUser } from '@/core/session'
import { useTheme } from '@/core/ThemeContext'
import { useLocalRecord } from '@/core/useLocalRecord'
import { useAnnotations } from '@/notes'
import { AnnotatedMarkdown } from './AnnotatedMarkdown'
import { CP_EMBED_EXT, openExternalWindow, windowLabel } from './appWindows'
import { DockLayout, ScratchRunner } from './DockLayout'
import { EmbeddedCfPanel } from './EmbeddedCfPanel'
import { PanelSettingsMenu, type PanelDock, type ViewerTheme } from './PanelSettingsMenu'

export const VIEWER_THEME_KEY = 'quarn.cfviewer.theme'
export const SOLUTION_BLURB = 'The full approach and reference code are hidden so you can try it first.'
export const NOTES_EMPTY = '_Nothing yet. Switch to Edit and jot something down._'
export const NOTES_PLACEHOLDER =
  'Approach, edge cases, complexity, mistakes to avoid… (Markdown supported — Ctrl/Cmd+B/I/U for bold/italic/underline)'

export const qsolAnnotationKey = (section: string, slug: string, uid: string) =>
  `quarn:qsol:ann:${section}:${slug}:${uid}`
export const qnotesAnnotationKey = (section: string, slug: string, uid: string) =>
  `quarn:qnotes:ann:${section}:${slug}:${uid}`

const DOCKS: readonly PanelDock[] = ['left', 'bottom', 'right', 'hidden']
export const parseDock = (text: string | null): PanelDock =>
  DOCKS.includes(text as PanelDock) ? (text as PanelDock) : 'left'
export const parseViewerTheme = (text: string | null): ViewerTheme =>
  text === 'dark' || text === 'sync' ? text : 'light'
const same = (text: string) => text
const asText = (text: string | null) => text ?? ''
const serializeReveal = (r: Reveal) => JSON.stringify(r)

const MARKS = { b: ['**', '**'], i: ['*', '*'], u: ['<u>', '</u>'] } as const
type Mark = keyof typeof MARKS

/** The text with [start, end) wrapped in the mark, and the same characters' new place. */
export function wrapSelection(text: string, start: number, end: number, mark: Mark) {
  const [open, close] = MARKS[mark]
  return {
    text: text.slice(0, start) + open + text.slice(start, end) + close + text.slice(end),
    start: start + open.length,
    end: end + open.length,
  }
}

type Tab = 'problem' | 'solution' | 'notes'

export interface CpProblemWorkspaceProps {
  slug: string
  section?: string
  title?: string
  problemUrl?: string
  /** The embedded panel's label. */
  embedLabel: string
  /** A contest: no solution tab, no title for the runner, a neutral window title. */
  anonymous?: boolean
  solution?: string
  dockKey?: string
  splitKeyPrefix?: string
  headerLeft?: ReactNode
  headerRight?: ReactNode
  onOpenExternally?: () => void
  /** The page shows something over the workspace, so the native panel must hide. */
  overlayActive?: boolean
  showRunnerTimer?: boolean
  /** Called by the runner before each run. */
  onAttempt?: () => void
}

/** Per-problem state that starts over when the slug changes. */
function usePerSlug<T>(slug: string, initial: T) {
  const [state, setState] = useState({ slug, value: initial })
  const value = state.slug === slug ? state.value : initial
  const set = useCallback((next: T) => setState({ slug, value: next }), [slug])
  return [value, set] as const
}

export function CpProblemWorkspace({
  slug,
  section = 'cp',
  title,
  problemUrl = '',
  embedLabel,
  anonymous = false,
  solution = '',
  dockKey = 'quarn.cpsheet.dock',
  splitKeyPrefix = 'quarn.cpsheet.split',
  headerLeft,
  headerRight,
  onOpenExternally,
  overlayActive = false,
  showRunnerTimer = true,
  onAttempt,
}: CpProblemWorkspaceProps) {
  const uid = useSessionUser()?.uid ?? 'guest'
  const { theme: appTheme } = useTheme()
  const [dock, setDock] = useLocalRecord(dockKey, parseDock, same)
  const [viewerTheme, setViewerTheme] = useLocalRecord(VIEWER_THEME_KEY, parseViewerTheme, same)
  const [tab, setTab] = usePerSlug<Tab>(slug, 'problem')
  const [menuOpen, setMenuOpen] = useState(false)
  const dark = viewerTheme === 'dark' || (viewerTheme === 'sync' && appTheme === 'dark')
  const hasSolution = !anonymous && solution.trim() !== ''
  const shownTab = tab === 'solution' && !hasSolution ? 'problem' : tab

  const openExternally = useCallback(() => {
    if (onOpenExternally) return onOpenExternally()
    if (!problemUrl) return
    void openExternalWindow({
      label: windowLabel(CP_EMBED_EXT, embedLabel || slug),
      url: problemUrl,
      title: anonymous ? 'Codeforces problem' : `Codeforces — ${title || slug}`,
    })
  }, [onOpenExternally, problemUrl, embedLabel, slug, anonymous, title])

  const tabs: { id: Tab; label: string }[] = [
    { id: 'problem', label: 'Problem' },
    ...(hasSolution ? [{ id: 'solution' as const, label: 'Solution' }] : []),
    { id: 'notes', label: 'My Notes' },
  ]

  const panel = (
    <div className="flex h-full min-h-0 flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]">
      <TabStrip
        label="Problem panel"
        className="flex shrink-0 gap-1 border-b border-[var(--line)] px-2 pt-1.5"
        tabs={tabs.map((t) => [t.id, t.label] as const)}
        selected={shownTab}
        onSelect={setTab}
        tabClassName={(on) =>
          `rounded-t-md px-3 py-1.5 text-sm ${on ? 'border-b-2 border-[var(--blue)] font-semibold text-[var(--text-h)]' : 'text-[var(--text-soft)]'}`
        }
      />
      <div className={shownTab === 'problem' ? 'min-h-0 flex-1' : 'hidden'} role="tabpanel">
        {problemUrl ? (
          <EmbeddedCfPanel
            label={embedLabel}
            url={problemUrl}
            dark={dark}
            hidden={shownTab !== 'problem' || overlayActive || menuOpen}
            onOpenExternally={openExternally}
          />
        ) : (
          <p className="p-6 text-sm text-[var(--text-soft)]">No Codeforces link for this problem.</p>
        )}
      </div>
      {shownTab === 'solution' && (
        <div className="min-h-0 flex-1 overflow-auto p-4" role="tabpanel">
          <SolutionTab section={section} slug={slug} uid={uid} solution={solution} />
        </div>
      )}
      {shownTab === 'notes' && (
        <div className="min-h-0 flex-1 overflow-auto p-4" role="tabpanel">
          <NotesTab section={section} slug={slug} uid={uid} />
        </div>
      )}
    </div>
  )

  const runner = (
    <ScratchRunner
      slug={slug}
      section={section}
      title={anonymous ? undefined : title}
      showTimer={showRunnerTimer}
      onAttempt={onAttempt}
    />
  )

  return (
    <div className="flex h-full min-h-0 flex-col gap-2">
      <div className="flex shrink-0 items-center gap-2">
        <div className="flex min-w-0 flex-1 items-center gap-2">{headerLeft}</div>
        <PanelSettingsMenu
          dock={dock}
          onDock={setDock}
          theme={viewerTheme}
          onTheme={setViewerTheme}
          canOpenExternally={!!problemUrl || !!onOpenExternally}
          onOpenExternally={openExternally}
          onOpenChange={setMenuOpen}
        />
        <div className="flex min-w-0 flex-1 items-center justify-end gap-2">{headerRight}</div>
      </div>
      <div className="min-h-0 flex-1">
        <DockLayout dock={dock} splitKeyPrefix={splitKeyPrefix} panel={panel} runner={runner} />
      </div>
    </div>
  )
}

function SolutionTab({
  section,
  slug,
  uid,
  solution,
}: {
  section: string
  slug: string
  uid: string
  solution: string
}) {
  const [reveal, setReveal] = useLocalRecord(revealKey(section, slug, uid), parseReveal, serializeReveal)
  const annotations = useAnnotations(qsolAnnotationKey(section, slug, uid))
  const docKey = qsolAnnotationKey(section, slug, uid)
  return (
    <GatedContent
      label="solution"
      blurb={SOLUTION_BLURB}
      shown={reveal.solution}
      onShow={() => setReveal({ ...reveal, solution: true })}
      onHide={() => setReveal({ ...reveal, solution: false })}
    >
      <AnnotatedMarkdown
        text={solution}
        storageKey={docKey}
        items={annotations.items}
        add={annotations.add}
        update={annotations.update}
        remove={annotations.remove}
      />
    </GatedContent>
  )
}

function NotesTab({ section, slug, uid }: { section: string; slug: string; uid: string }) {
  const key = qnotesKey(section, slug, uid)
  const [notes, setNotes] = useLocalRecord(key, asText, same)
  const [editing, setEditing] = usePerSlug(key, false)
  const docKey = qnotesAnnotationKey(section, slug, uid)
  const annotations = useAnnotations(docKey)
  const area = useRef<HTMLTextAreaElement | null>(null)

  const format = (mark: Mark) => {
    const el = area.current
    if (!el) return
    const next = wrapSelection(el.value, el.selectionStart, el.selectionEnd, mark)
    setNotes(next.text)
    // the same characters stay selected, inside their new marks
    requestAnimationFrame(() => {
      el.focus()
      el.setSelectionRange(next.start, next.end)
    })
    el.value = next.text
    el.setSelectionRange(next.start, next.end)
  }
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return
    const key = e.key.toLowerCase()
    if (key !== 'b' && key !== 'i' && key !== 'u') return
    e.preventDefault()
    format(key)
  }
  const keep = (e: { preventDefault: () => void }) => e.preventDefault()

  return (
    <div className="flex h-full flex-col gap-3">
      <div className="flex items-center justify-between gap-2">
        <p className="text-sm font-semibold text-[var(--text-h)]">Personal notes · saved on this device</p>
        <div role="group" aria-label="Notes mode" className="flex rounded-lg border border-[var(--line)] p-0.5 text-xs">
          {(['Edit', 'Preview'] as const).map((label) => {
            const on = (label === 'Edit') === editing
            return (
              <button
                key={label}
                type="button"
                aria-pressed={on}
                onClick={() => setEditing(label === 'Edit')}
                className={`rounded-md px-2.5 py-1 ${on ? 'bg-[var(--active)] font-semibold' : 'text-[var(--text-soft)]'}`}
              >
                {label}
              </button>
            )
          })}
        </div>
      </div>
      {editing ? (
        <>
          <div className="flex gap-1">
            {(
              [
                ['b', 'Bold (Ctrl/Cmd+B)', Bold],
                ['i', 'Italic (Ctrl/Cmd+I)', Italic],
                ['u', 'Underline (Ctrl/Cmd+U)', Underline],
              ] as const
            ).map(([mark, label, Icon]) => (
              <button
                key={mark}
                type="button"
                title={label}
                aria-label={label}
                onMouseDown={keep}
                onClick={() => format(mark)}
                className="flex h-7 w-7 items-center justify-center rounded-md border border-[var(--line)]"
              >
                <Icon size={14} aria-hidden />
              </button>
            ))}
          </div>
          <textarea
            ref={area}
            value={notes}
            placeholder={NOTES_PLACEHOLDER}
            aria-label="Personal notes"
            onChange={(e) => setNotes(e.target.value)}
            onKeyDown={onKeyDown}
            className="min-h-[16rem] w-full flex-1 resize-none rounded-lg border border-[var(--line)] bg-transparent p-3 font-mono text-sm"
          />
        </>
      ) : (
        <AnnotatedMarkdown
          text={notes}
          storageKey={docKey}
          items={annotations.items}
          add={annotations.add}
          update={annotations.update}
          remove={annotations.remove}
          emptyLabel={NOTES_EMPTY}
        />
      )}
    </div>
  )
}
