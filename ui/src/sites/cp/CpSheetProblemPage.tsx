import { ArrowLeft, CheckCircle2, Circle, Loader2, RefreshCw, ShieldCheck, X } from 'lucide-react'
import { useCallback, useEffect, useState, type ReactNode } from 'react'
import { Link, useNavigate, useParams } from 'react-router'
import { FailureDetails } from '@/core/components/FailureDetails'
import { RevisionLoader } from '@/core/components/RevisionLoader'
import { useShortcuts } from '@/core/shortcuts'
import { difficultyColor, useBankProgress, IconButton, JumpDrawer, QuestionNav } from '@/content'
import { RevisionButton } from '@/planner'
import {
  CPSHEET_EMBED,
  CPSHEET_WINDOW,
  CpProblemWorkspace,
  getCpSheetProblem,
  judgeFailure,
  listCpSheet,
  openExternalWindow,
  verifySheetProblem,
  windowLabel,
  type CpSheetItem,
  type CpSheetProblem,
} from '@/sites'
import type { CpPageProps } from './account'

const BASE = '/cp-sheet'
const SHEET_SECTION = { title: 'CP Sheet', basePath: BASE }

type Load = { slug: string; problem: CpSheetProblem | null } | { slug: string; error: string }

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : typeof e === 'string' ? e : ''
}

export default function CpSheetProblemPage({ account }: CpPageProps) {
  const { slug = '' } = useParams()
  const [load, setLoad] = useState<Load | null>(null)
  const [list, setList] = useState<CpSheetItem[]>([])

  const fetchProblem = useCallback(
    (isCurrent: () => boolean) => {
      getCpSheetProblem(slug).then(
        (problem) => isCurrent() && setLoad({ slug, problem }),
        (e: unknown) => isCurrent() && setLoad({ slug, error: messageOf(e) || String(e) }),
      )
    },
    [slug],
  )

  useEffect(() => {
    let current = true
    fetchProblem(() => current)
    return () => {
      current = false
    }
  }, [fetchProblem])

  useEffect(() => {
    let current = true
    listCpSheet().then(
      (items) => current && setList(items),
      () => undefined,
    )
    return () => {
      current = false
    }
  }, [])

  // a reload keeps the page as it is until the new copy arrives
  const reload = useCallback(() => fetchProblem(() => true), [fetchProblem])

  if (!load || load.slug !== slug)
    return (
      <div className="flex h-screen items-center justify-center bg-[var(--paper)]">
        <RevisionLoader label="Loading problem…" size={72} minHeight="100%" />
      </div>
    )
  if ('error' in load)
    return (
      <Missing>
        <p role="alert" className="text-sm text-red-500">
          {load.error}
        </p>
      </Missing>
    )
  if (!load.problem)
    return (
      <Missing>
        <p className="text-sm text-[var(--text)]">
          This problem isn't in your local CP Sheet yet — it syncs automatically when you're online.
        </p>
      </Missing>
    )
  return <Problem problem={load.problem} list={list} account={account} onReload={reload} />
}

function Missing({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-screen flex-col items-start gap-4 bg-[var(--paper)] p-8">
      <BackToSheet />
      {children}
    </div>
  )
}

function BackToSheet() {
  return (
    <Link
      to={BASE}
      className="inline-flex items-center gap-1 text-sm text-[var(--text-soft)] hover:text-[var(--text-h)]"
    >
      <ArrowLeft size={14} aria-hidden /> CP Sheet
    </Link>
  )
}

interface ProblemProps extends CpPageProps {
  problem: CpSheetProblem
  list: CpSheetItem[]
  onReload: () => void
}

function Problem({ problem, list, account, onReload }: ProblemProps) {
  const navigate = useNavigate()
  const progress = useBankProgress('cp')
  const [drawerOpen, setDrawerOpen] = useState(false)
  const [editorOpen, setEditorOpen] = useState(false)
  const [checking, setChecking] = useState(false)
  const [message, setMessage] = useState<{ slug: string; text: string; details: string | null } | null>(null)
  const handle = account.codeforcesHandle.trim()
  const { slug, title } = problem

  const index = list.findIndex((item) => item.slug === slug)
  const previous = index > 0 ? list[index - 1] : null
  const next = index >= 0 && index < list.length - 1 ? list[index + 1] : null
  const open = useCallback((to: string) => navigate(`${BASE}/${to}`), [navigate])

  const go = (target: CpSheetItem | null) => (target ? void open(target.slug) : false)
  useShortcuts([
    { keys: 'Alt-ArrowLeft', anyModifiers: true, run: () => go(previous) },
    { keys: 'Alt-ArrowRight', anyModifiers: true, run: () => go(next) },
  ])

  const say = (text: string, details: string | null = null) => setMessage({ slug, text, details })
  const verify = async () => {
    if (!handle) return say('Add your Codeforces handle in Settings first, then check again.')
    if (!problem.problemUrl) return say("This problem has no Codeforces link — it can't be auto-verified.")
    setChecking(true)
    try {
      const verdict = await verifySheetProblem(handle, problem.problemUrl, { force: true })
      if (verdict.accepted) {
        progress.setSolved(slug, true)
        say('Accepted submission found — marked as solved.')
      } else if (verdict.reason === 'unparseable-url') say("Couldn't parse this problem's Codeforces link.")
      else say(`No Accepted submission found for ${handle}. Submit on Codeforces, then check again.`)
    } catch (e) {
      const failure = judgeFailure(e, handle)
      say(failure.message, failure.details)
    } finally {
      setChecking(false)
    }
  }
  const shownMessage = message?.slug === slug ? message : null
  const solved = progress.isSolved(slug)
  const color = difficultyColor(problem.difficulty)

  const headerLeft = (
    <div className="flex min-w-0 flex-wrap items-center gap-x-3 gap-y-1">
      <BackToSheet />
      <h1 className="min-w-0 truncate font-semibold text-[var(--text-h)]">{title}</h1>
      {problem.difficulty && (
        <span
          className="rounded-full px-2 py-0.5 text-xs font-medium"
          style={{ color, background: `color-mix(in srgb, ${color} 14%, transparent)` }}
        >
          {problem.difficulty}
        </span>
      )}
      {problem.rating !== null && <span className="text-xs text-[var(--text-soft)]">{problem.rating}</span>}
      <span className="text-xs text-[var(--text-soft)]">{problem.topic}</span>
      {index >= 0 && (
        <span className="text-xs text-[var(--text-soft)]">
          · Q{index + 1} of {list.length}
        </span>
      )}
      {shownMessage ? (
        <div
          role="status"
          className="inline-flex flex-col rounded-lg bg-[var(--line)] px-2 py-0.5 text-xs text-[var(--text-h)]"
        >
          <span className="inline-flex items-center gap-1.5">
            {shownMessage.text}
            <button type="button" onClick={() => setMessage(null)} title="Dismiss" aria-label="Dismiss">
              <X size={12} />
            </button>
          </span>
          <FailureDetails details={shownMessage.details} />
        </div>
      ) : (
        !handle && (
          <span className="text-xs text-[var(--text-soft)]"> No Codeforces handle linked — add it in Settings.</span>
        )
      )}
    </div>
  )

  const headerRight = (
    <div className="flex items-center gap-1.5">
      <QuestionNav previous={previous} next={next} open={open} onJump={() => setDrawerOpen(true)} />
      <button
        type="button"
        onClick={() => void verify()}
        disabled={checking}
        title={
          handle
            ? `Checks ${handle}'s Codeforces history for an Accepted verdict on this problem.`
            : 'Link your Codeforces handle in Settings first.'
        }
        className="inline-flex items-center gap-1.5 rounded-lg border border-[var(--line)] px-2.5 py-1.5 text-xs font-medium text-[var(--text-h)]"
      >
        {checking ? <Loader2 size={13} className="animate-spin" aria-hidden /> : <ShieldCheck size={13} aria-hidden />}
        {checking ? 'Checking…' : 'Verify'}
      </button>
      <button
        type="button"
        onClick={() => progress.toggleSolved(slug)}
        aria-pressed={solved}
        title={solved ? 'Mark as unsolved' : 'Manually mark as solved'}
        className={`inline-flex items-center gap-1.5 rounded-lg border px-2.5 py-1.5 text-xs font-medium ${solved ? 'border-[var(--green)] text-[var(--green)]' : 'border-[var(--line)] text-[var(--text-h)]'}`}
      >
        {solved ? <CheckCircle2 size={14} aria-hidden /> : <Circle size={14} aria-hidden />}
        Solved
      </button>
      <RevisionButton
        compact
        meta={{ section: 'cp', slug, title, difficulty: problem.difficulty, topic: problem.topic, basePath: BASE }}
        onScheduleEditorOpenChange={setEditorOpen}
      />
      <IconButton
        title="Reload this problem — picks up a just-updated Solution without restarting the app"
        onClick={onReload}
      >
        <RefreshCw size={15} />
      </IconButton>
    </div>
  )

  // Drawn without the page frame, so it keeps the frame's margin itself (the contest page gets it from
  // the frame): the panel and the runner stay off the window's edges.
  return (
    <div className="flex h-screen min-h-0 flex-col bg-[var(--paper)] px-3 pt-3 pb-3 md:px-4 md:pb-4">
      <CpProblemWorkspace
        slug={slug}
        section="cp"
        title={title}
        problemUrl={problem.problemUrl ?? undefined}
        embedLabel={windowLabel(CPSHEET_EMBED, slug)}
        solution={problem.solution}
        dockKey="quarn.cpsheet.dock"
        splitKeyPrefix="quarn.cpsheet.split"
        headerLeft={headerLeft}
        headerRight={headerRight}
        overlayActive={editorOpen || drawerOpen}
        onOpenExternally={() =>
          problem.problemUrl &&
          void openExternalWindow({
            label: windowLabel(CPSHEET_WINDOW, slug),
            url: problem.problemUrl,
            title: `Codeforces — ${title || slug}`,
          })
        }
      />
      <JumpDrawer
        open={drawerOpen}
        onClose={() => setDrawerOpen(false)}
        section={SHEET_SECTION}
        questions={list}
        currentSlug={slug}
        isSolved={progress.isSolved}
        isFavorite={progress.isFavorite}
        onToggleFavorite={progress.toggleFavorite}
      />
    </div>
  )
}
