import { ArrowLeft, ArrowRight, CheckCircle2, Circle, ExternalLink, Printer, Star } from 'lucide-react'
import { useCallback, useState, type ReactNode } from 'react'
import { Link, useNavigate } from 'react-router'
import { invoke } from '@/core/ipc'
import { useMediaQuery } from '@/core/mediaQuery'
import { GatedContent } from '@/core/components/GatedContent'
import { printPage } from '@/core/printPage'
import { useSessionUser } from '@/core/session'
import { useShortcuts } from '@/core/shortcuts'
import { useLocalRecord } from '@/core/useLocalRecord'
import {
  AiCoachPanel,
  coachSuggestionsFor,
  difficultyColor,
  MarkdownView,
  QuestionTimer,
  useBankProgress,
  type Question,
  type QuestionListItem,
  JumpDrawer,
  IconButton,
  QuestionNav,
} from '@/content'
import { SplitPane } from '@/core/components/SplitPane'
import { TabStrip } from '@/core/components/TabStrip'
import { AptitudePanel, ChoicePanel, ConceptPanel, InlineChecker, SqlFeedbackPanel } from '@/library/panels'
import { RevisionButton } from '@/planner'
import { CodeRunner, limitsLabel, SqlRunner } from '@/runner'
import {
  neighbours,
  parseReveal,
  qnotesKey,
  revealKey,
  workspaceKinds,
  workspaceTabs,
  type Reveal,
  type SectionRecord,
  type TabId,
} from './sections'

const serializeReveal = (r: Reveal) => JSON.stringify(r)
const asText = (text: string | null) => text ?? ''
const same = (text: string) => text

export interface QuestionShellProps {
  section: SectionRecord
  question: Question
  allQuestions: QuestionListItem[]
}

/** Per-question page state that starts over when the slug changes, without remounting the page. */
function usePerQuestion<T>(slug: string, initial: T) {
  const [state, setState] = useState({ slug, value: initial })
  const value = state.slug === slug ? state.value : initial
  const set = useCallback((next: T) => setState({ slug, value: next }), [slug])
  return [value, set] as const
}

export function QuestionShell({ section, question, allQuestions }: QuestionShellProps) {
  const navigate = useNavigate()
  const user = useSessionUser()
  const uid = user?.uid ?? 'guest'
  const progress = useBankProgress(section.key)
  const kinds = workspaceKinds(section, question)
  const tabs = workspaceTabs(section, question)
  const [tab, setTab] = usePerQuestion<TabId>(question.slug, 'description')
  const [hintCount, setHintCount] = usePerQuestion(question.slug, 0)
  const [drawerOpen, setDrawerOpen] = useState(false)
  const closeDrawer = useCallback(() => setDrawerOpen(false), [setDrawerOpen])
  const [preview, setPreview] = useState(false)
  const [reveal, setReveal] = useLocalRecord(revealKey(section.key, question.slug, uid), parseReveal, serializeReveal)
  const [notes, setNotes] = useLocalRecord(qnotesKey(section.key, question.slug, uid), asText, same)
  const wide = useMediaQuery('(min-width: 1024px)')

  const { index, previous, next } = neighbours(allQuestions, question.slug)
  const open = useCallback((slug: string) => navigate(`${section.basePath}/${slug}`), [navigate, section.basePath])

  const go = (target: QuestionListItem | null) => (target ? void open(target.slug) : false)
  useShortcuts([
    { keys: 'Alt-ArrowLeft', anyModifiers: true, run: () => go(previous) },
    { keys: 'Alt-ArrowRight', anyModifiers: true, run: () => go(next) },
  ])

  const shownTab = tabs.some((t) => t.id === tab) ? tab : 'description'
  const onCorrect = () => progress.setSolved(question.slug, true)
  const onAttempt = () => progress.markAttempted(question.slug)
  const limits = limitsLabel(question.timeLimitMs, question.memoryLimitMb)
  const paneHeight = kinds.hasRunner ? '55vh' : '60vh'

  const reading = (
    <div className="print-area flex h-full min-h-0 flex-col">
      <TabStrip
        label="Question tabs"
        className="flex shrink-0 gap-1 overflow-x-auto border-b border-[var(--line)] px-4 print:hidden"
        tabs={tabs.map((t) => [t.id, t.label] as const)}
        selected={shownTab}
        onSelect={setTab}
        tabClassName={(on) =>
          `-mb-px border-b-2 px-3 py-2 text-sm whitespace-nowrap ${on ? 'border-[var(--blue)] font-semibold text-[var(--text-h)]' : 'border-transparent'}`
        }
      />
      <div role="tabpanel" className="min-h-0 flex-1 overflow-auto p-5 print:overflow-visible">
        {shownTab === 'description' && (
          <>
            <div className="hidden print:block">
              <h1>{question.title}</h1>
              <p>
                {section.title} · {question.difficulty}
                {question.topic && ` · ${question.topic}`}
                {question.companies.length > 0 && ` · ${question.companies.join(', ')}`}
              </p>
              <hr />
            </div>
            {kinds.hasRunner && section.showLimits !== false && (
              <p className="mb-3 flex gap-4 text-xs text-[var(--text-soft)]">
                <span>Time Limit: {limits.timeLabel}</span>
                <span>Memory Limit: {limits.memoryLabel}</span>
              </p>
            )}
            {section.key === 'aptitude' ? (
              <MarkdownView docClass="qs-statement" enhanceLabels>
                {question.statement}
              </MarkdownView>
            ) : (
              <MarkdownView>{question.statement}</MarkdownView>
            )}
            {question.problemUrl && (
              <button
                type="button"
                onClick={() =>
                  void invoke('plugin:opener|open_url', { url: question.problemUrl! }).catch(() => undefined)
                }
                className="mt-4 inline-flex items-center gap-1.5 text-sm text-[var(--blue)]"
              >
                <ExternalLink size={14} aria-hidden /> Open on Codeforces
              </button>
            )}
            {!kinds.hasRunner && !kinds.sidePanel && <InlineChecker question={question} />}
          </>
        )}
        {shownTab === 'hints' && <Hints hints={question.hints} shown={hintCount} onShow={setHintCount} />}
        {shownTab === 'solution' && (
          <GatedContent
            label="solution"
            shown={reveal.solution}
            onShow={() => setReveal({ ...reveal, solution: true })}
            onHide={() => setReveal({ ...reveal, solution: false })}
          >
            <MarkdownView>{question.solution.trim() ? question.solution : '_No solution written yet._'}</MarkdownView>
          </GatedContent>
        )}
        {shownTab === 'editorial' && (
          <GatedContent
            label="editorial"
            shown={reveal.editorial}
            onShow={() => setReveal({ ...reveal, editorial: true })}
            onHide={() => setReveal({ ...reveal, editorial: false })}
          >
            <MarkdownView>{question.editorial.trim() ? question.editorial : '_No editorial yet._'}</MarkdownView>
          </GatedContent>
        )}
        {shownTab === 'notes' && (
          <div className="flex flex-col gap-2" style={{ height: paneHeight }}>
            <div className="flex items-center justify-between">
              <span className="text-xs text-[var(--text-soft)]">Personal notes · saved on this device</span>
              <button
                type="button"
                onClick={() => setPreview(!preview)}
                className="rounded-lg border border-[var(--line)] px-2.5 py-1 text-xs"
              >
                {preview ? 'Edit' : 'Preview'}
              </button>
            </div>
            {preview ? (
              <div className="min-h-0 flex-1 overflow-auto">
                {/* raw HTML in the notes is shown as text: the renderer here leaves it unparsed */}
                <MarkdownView>
                  {notes.trim() ? notes : '_Nothing yet. Switch to Edit and jot something down._'}
                </MarkdownView>
              </div>
            ) : (
              <textarea
                aria-label="My notes"
                value={notes}
                onChange={(e) => setNotes(e.target.value)}
                placeholder="Approach, edge cases, complexity, mistakes to avoid… (Markdown supported)"
                className="min-h-0 flex-1 resize-none rounded-lg border border-[var(--line)] bg-[var(--surface)] p-3 font-mono text-sm"
              />
            )}
          </div>
        )}
        {shownTab === 'ai' && (
          <div style={{ height: paneHeight }} className="flex flex-col">
            <AiCoachPanel
              question={question}
              signedIn={user !== null}
              solution={question.solution}
              suggestions={coachSuggestionsFor(section.key)}
            />
          </div>
        )}
      </div>
    </div>
  )

  let runner: ReactNode = null
  if (kinds.hasRunner) {
    runner =
      section.runnerKind === 'sql' ? (
        section.key === 'sql-practice' ? (
          <SqlFeedbackPanel
            key={question.slug}
            question={question}
            section={section.key}
            onCorrect={onCorrect}
            onAttempt={onAttempt}
          />
        ) : (
          <SqlRunner key={question.slug} question={question} section={section.key} onAttempt={onAttempt} />
        )
      ) : (
        <CodeRunner
          key={question.slug}
          question={question}
          section={section.key}
          languages={question.languages}
          starter={question.starter}
          tests={question.tests}
          visibleTests={question.visibleTests}
          hiddenTests={question.hiddenTests}
          onSolved={onCorrect}
          onAttempt={onAttempt}
        />
      )
  }

  let panel: { node: ReactNode; storageKey: string } | null = null
  if (!kinds.hasRunner && kinds.sidePanel) {
    if (kinds.aptitudePanel)
      panel = {
        node: <AptitudePanel key={question.slug} question={question} onCorrect={onCorrect} onAttempt={onAttempt} />,
        storageKey: 'quarn.split.aptitude',
      }
    else if (kinds.conceptPanel)
      panel = {
        node: <ConceptPanel key={question.slug} question={question} onCorrect={onCorrect} onAttempt={onAttempt} />,
        storageKey: 'quarn.split.concept',
      }
    else if (question.mcq)
      panel = {
        node: <ChoicePanel key={question.slug} mcq={question.mcq} onCorrect={onCorrect} onAttempt={onAttempt} />,
        storageKey: 'quarn.split.mcq',
      }
  }

  return (
    <div className="flex h-screen min-h-0 flex-col bg-[var(--paper)]">
      <header className="flex shrink-0 flex-wrap items-center gap-x-3 gap-y-2 border-b border-[var(--line)] bg-[var(--surface)] px-4 py-2.5 print:hidden">
        <Link
          to={section.basePath}
          className="inline-flex items-center gap-1 text-sm text-[var(--text-soft)] hover:text-[var(--text-h)]"
        >
          <ArrowLeft size={14} aria-hidden /> {section.title}
        </Link>
        <h1 className="min-w-0 truncate font-semibold text-[var(--text-h)]">{question.title}</h1>
        <span
          className="rounded-full px-2 py-0.5 text-xs font-medium"
          style={{
            color: difficultyColor(question.difficulty),
            background: `color-mix(in srgb, ${difficultyColor(question.difficulty)} 14%, transparent)`,
          }}
        >
          {question.difficulty}
        </span>
        {kinds.hasRunner && section.showLimits && (
          <span className="text-xs text-[var(--text-soft)]">
            {limits.timeLabel} · {limits.memoryLabel}
          </span>
        )}
        {question.companies.length > 0 && (
          <span className="text-xs text-[var(--text-soft)]">{question.companies.slice(0, 3).join(', ')}</span>
        )}
        {index >= 0 && (
          <span className="text-xs text-[var(--text-soft)]">
            · Q{index + 1} of {allQuestions.length}
          </span>
        )}
        <div className="ml-auto flex items-center gap-1.5">
          {!kinds.hasRunner && <QuestionTimer section={section.key} slug={question.slug} />}
          <QuestionNav previous={previous} next={next} open={open} onJump={() => setDrawerOpen(true)} />
          <IconButton
            title={progress.isFavorite(question.slug) ? 'Remove from favourites' : 'Add to favourites'}
            onClick={() => progress.toggleFavorite(question.slug)}
          >
            <Star
              size={16}
              className={progress.isFavorite(question.slug) ? 'fill-[var(--orange)] text-[var(--orange)]' : ''}
            />
          </IconButton>
          <IconButton title="Print / save as PDF" onClick={() => void printPage()}>
            <Printer size={16} />
          </IconButton>
          <RevisionButton
            compact
            meta={{
              section: section.key,
              slug: question.slug,
              title: question.title,
              difficulty: question.difficulty,
              topic: question.topic,
              basePath: section.basePath,
            }}
          />
          <button
            type="button"
            onClick={() => progress.toggleSolved(question.slug)}
            aria-pressed={progress.isSolved(question.slug)}
            className={`inline-flex items-center gap-1.5 rounded-lg border px-2.5 py-1.5 text-xs font-medium ${progress.isSolved(question.slug) ? 'border-[var(--green)] text-[var(--green)]' : 'border-[var(--line)] text-[var(--text-h)]'}`}
          >
            {progress.isSolved(question.slug) ? (
              <CheckCircle2 size={14} aria-hidden />
            ) : (
              <Circle size={14} aria-hidden />
            )}
            {progress.isSolved(question.slug) ? 'Solved' : 'Mark solved'}
          </button>
        </div>
      </header>

      {kinds.hasRunner ? (
        wide ? (
          <SplitPane
            a={<div className="h-full bg-[var(--surface)]">{reading}</div>}
            b={runner}
            direction="horizontal"
            storageKey="quarn.split.questionShell"
            initial={0.48}
            min={0.26}
            max={0.7}
            className="min-h-0 flex-1"
          />
        ) : (
          <div className="min-h-0 flex-1 overflow-auto">
            <div className="bg-[var(--surface)]" style={{ minHeight: '55vh' }}>
              {reading}
            </div>
            <div style={{ minHeight: '60vh' }} className="flex flex-col">
              {runner}
            </div>
          </div>
        )
      ) : (
        <div className="min-h-0 flex-1 overflow-auto p-4">
          <div className="mx-auto flex max-w-[1400px] flex-col gap-3">
            <div className="h-[calc(100vh-9rem)] min-h-[420px] overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]">
              {panel ? (
                <SplitPane
                  a={reading}
                  b={panel.node}
                  storageKey={panel.storageKey}
                  initial={0.5}
                  min={0.3}
                  max={0.7}
                  className="h-full"
                />
              ) : (
                reading
              )}
            </div>
            <nav aria-label="Neighbouring questions" className="flex justify-between gap-3 text-sm print:hidden">
              {previous ? (
                <Link
                  to={`${section.basePath}/${previous.slug}`}
                  className="inline-flex items-center gap-1 text-[var(--blue)]"
                >
                  <ArrowLeft size={14} aria-hidden /> {previous.title}
                </Link>
              ) : (
                <span />
              )}
              {next && (
                <Link
                  to={`${section.basePath}/${next.slug}`}
                  className="inline-flex items-center gap-1 text-[var(--blue)]"
                >
                  {next.title} <ArrowRight size={14} aria-hidden />
                </Link>
              )}
            </nav>
          </div>
        </div>
      )}

      <JumpDrawer
        open={drawerOpen}
        onClose={closeDrawer}
        section={section}
        questions={allQuestions}
        currentSlug={question.slug}
        isSolved={progress.isSolved}
        isFavorite={progress.isFavorite}
        onToggleFavorite={progress.toggleFavorite}
      />
    </div>
  )
}

function Hints({ hints, shown, onShow }: { hints: string[]; shown: number; onShow: (k: number) => void }) {
  const n = hints.length
  return (
    <div className="flex flex-col gap-3">
      {hints.slice(0, shown).map((hint, i) => (
        <div key={i} className="flex gap-2 rounded-lg border border-[var(--line)] p-3">
          <span className="font-semibold text-[var(--text-h)]">{i + 1}.</span>
          <MarkdownView>{hint}</MarkdownView>
        </div>
      ))}
      <button
        type="button"
        onClick={() => onShow(shown >= n ? 0 : shown + 1)}
        className="self-start rounded-lg border border-[var(--line)] px-3 py-1.5 text-sm"
      >
        {shown === 0 ? `Show first hint (${n} available)` : shown < n ? `Show next hint (${shown}/${n})` : 'Hide hints'}
      </button>
    </div>
  )
}
