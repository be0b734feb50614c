// The result page's sections below the charts: the revealed AI feedback, everything the candidate
// wrote, the Codeforces re-check and the integrity counters.

import { useCallback, useRef, useState } from 'react'
import { dbGetQuestion } from '@/core/lib/db'
import { secondaryButtonClass, secondaryButtonStyle } from '@/core/theme'
import { MarkdownView, toQuestion, type Question } from '@/content'
import type { AntiCheat, AttemptDoc } from '../attemptModel'
import type { ScoreRecord } from '../oaEngine'
import { draftsOf, minSec, recheckCodeforces } from './resultModel'
import { Collapsible, Muted, Section, Stat } from './parts'
import { errorText } from './useIntegrityLog'
import { readableTone } from '@/core/tone'

type Scored = ScoreRecord['perQuestion'][number]

/** The full question, fetched at most once per slug while the page lives. */
function useFullQuestions() {
  const cache = useRef(new Map<string, Promise<Question>>())
  return useCallback((slug: string, section: string) => {
    let pending = cache.current.get(slug)
    if (!pending) {
      pending = dbGetQuestion(slug, section).then((row) => toQuestion(section, row))
      pending.catch(() => cache.current.delete(slug))
      cache.current.set(slug, pending)
    }
    return pending
  }, [])
}

function scoreColor(q: Scored): string {
  return readableTone(q.solved ? '#16a34a' : (q.aiScore ?? 0) >= 40 ? '#f59e0b' : '#dc2626')
}

function criteria(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []
}

export function AiFeedback({ questions }: { questions: Scored[] }) {
  const rows = questions.filter((q) => q.aiMethod === 'ai-sql' || q.aiMethod === 'mcq')
  const fullQuestion = useFullQuestions()
  if (rows.length === 0) return null
  return (
    <Section title="AI feedback" subtitle="Revealed now that the OA is finished" testId="oa-ai-feedback">
      <div className="flex flex-col gap-2">
        {rows.map((q) => (
          <FeedbackRow key={q.slug} q={q} load={() => fullQuestion(q.slug, q.section)} />
        ))}
      </div>
    </Section>
  )
}

function FeedbackRow({ q, load }: { q: Scored; load: () => Promise<Question> }) {
  const [answer, setAnswer] = useState<string | null>(null)
  const openFirst = () => {
    load()
      .then((full) => setAnswer(full.solution.trim() ? full.solution : '_No model answer authored for this question._'))
      .catch(() => setAnswer('_Could not load the model answer._'))
  }
  const matched = criteria(q.aiMatched)
  const missed = criteria(q.aiMissed)
  return (
    <Collapsible
      onFirstOpen={openFirst}
      header={
        <span className="flex flex-1 flex-wrap items-center gap-2">
          <span className="font-medium">{q.title}</span>
          <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
            {q.difficulty}
          </span>
          <span className="rounded px-1.5 text-[10px] font-bold" style={{ background: 'var(--line)' }}>
            {q.aiMethod === 'mcq' ? 'MCQ' : 'SQL'}
          </span>
          <span className="ml-auto font-semibold" style={{ color: scoreColor(q) }}>
            {q.aiScore ?? 0}/100
          </span>
        </span>
      }
    >
      {q.aiFeedback && <MarkdownView>{q.aiFeedback}</MarkdownView>}
      {(matched.length > 0 || missed.length > 0) && (
        <div className="mt-3 grid gap-3 text-sm sm:grid-cols-2">
          <Criteria title="What you got" color="#16a34a" items={matched} />
          <Criteria title="What to improve" color="#f59e0b" items={missed} />
        </div>
      )}
      <p className="mt-3 text-sm font-semibold" style={{ color: 'var(--ink)' }}>
        {' '}
        Model answer
      </p>
      {answer === null ? <Muted>Loading…</Muted> : <MarkdownView>{answer}</MarkdownView>}
    </Collapsible>
  )
}

function Criteria({ title, color, items }: { title: string; color: string; items: string[] }) {
  return (
    <div>
      <p className="font-semibold" style={{ color }}>
        {title}
      </p>
      <ul className="ml-4 list-disc">
        {items.map((m) => (
          <li key={m}>{m}</li>
        ))}
      </ul>
    </div>
  )
}

export function Submissions({ attempt }: { attempt: AttemptDoc }) {
  const fullQuestion = useFullQuestions()
  const rows = (attempt.questions ?? [])
    .map((q) => ({ q, drafts: draftsOf(attempt.perProblem?.[q.slug]) }))
    .filter((row) => row.drafts.length > 0)
  if (rows.length === 0) return null
  return (
    <Section
      title="Your submissions"
      subtitle="Everything you wrote during this attempt, saved locally — revisit it any time from OA history"
      testId="oa-submissions"
    >
      <div className="flex flex-col gap-2">
        {rows.map(({ q, drafts }) => (
          <SubmissionRow
            key={q.slug}
            title={q.title}
            drafts={drafts}
            load={() => fullQuestion(q.slug, q.section || 'dsa')}
          />
        ))}
      </div>
    </Section>
  )
}

function SubmissionRow({
  title,
  drafts,
  load,
}: {
  title: string
  drafts: ReturnType<typeof draftsOf>
  load: () => Promise<Question>
}) {
  const [options, setOptions] = useState<string[] | null | 'loading'>('loading')
  const hasMcq = drafts.some((d) => d.kind === 'mcq')
  return (
    <Collapsible
      onFirstOpen={() => {
        if (hasMcq)
          load()
            .then((full) => setOptions(full.mcq?.options ?? null))
            .catch(() => setOptions(null))
      }}
      header={
        <span className="flex flex-1 flex-wrap items-center gap-2">
          <span className="font-medium">{title}</span>
          <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
            {drafts.map((d) => d.label).join(' · ')}
          </span>
        </span>
      }
    >
      <div className="flex flex-col gap-3 text-sm" style={{ color: 'var(--ink)' }}>
        {drafts.map((d) => (
          <div key={d.kind}>
            <p className="mb-1 text-xs font-semibold" style={{ color: 'var(--text-soft)' }}>
              {d.label}
            </p>
            {d.kind === 'mcq' ? (
              <McqChoice index={Number(d.text)} options={options} />
            ) : d.kind === 'numeric' || d.kind === 'answer' ? (
              <p className="whitespace-pre-wrap">{d.text}</p>
            ) : (
              <pre
                className="overflow-x-auto rounded-lg p-3 text-xs"
                style={{ background: 'var(--surface-2, var(--line))' }}
              >
                {d.text}
              </pre>
            )}
          </div>
        ))}
      </div>
    </Collapsible>
  )
}

function McqChoice({ index, options }: { index: number; options: string[] | null | 'loading' }) {
  const valid = Number.isInteger(index) && index >= 0
  const letter = valid ? String.fromCharCode(65 + index) : '?'
  let text = '(option text unavailable)'
  if (options === 'loading') text = '…'
  else if (options && valid && typeof options[index] === 'string') text = options[index]
  return (
    <p>
      <span className="font-semibold">{letter}.</span> {text}
    </p>
  )
}

export function CodeforcesRecheck({
  attempt,
  result,
  handle,
  onSolved,
}: {
  attempt: AttemptDoc
  result: ScoreRecord
  handle: string
  onSolved: () => void
}) {
  // a question found solved here keeps its row, so its outcome stays in view after the reload
  const [checked] = useState(() => new Set(result.perQuestion.filter((q) => !q.solved).map((q) => q.slug)))
  const rows = result.perQuestion.filter((q) => q.kind === 'cf' && (!q.solved || checked.has(q.slug)))
  if (rows.length === 0) return null
  return (
    <Section
      title="Codeforces re-check"
      subtitle="Codeforces' judge queue can lag, recheck if you solved it but it still shows unsolved"
      testId="oa-cf-recheck"
    >
      <div className="flex flex-col gap-2">
        {rows.map((q) => (
          <RecheckRow
            key={q.slug}
            attempt={attempt}
            slug={q.slug}
            title={q.title}
            handle={handle}
            onSolved={onSolved}
          />
        ))}
      </div>
    </Section>
  )
}

function RecheckRow({
  attempt,
  slug,
  title,
  handle,
  onSolved,
}: {
  attempt: AttemptDoc
  slug: string
  title: string
  handle: string
  onSolved: () => void
}) {
  const [state, setState] = useState<'idle' | 'checking' | 'solved'>('idle')
  const [message, setMessage] = useState<string | null>(null)
  const run = async () => {
    setState('checking')
    setMessage(null)
    try {
      const outcome = await recheckCodeforces(attempt, slug, handle)
      if (!outcome.found) {
        setState('idle')
        setMessage("Still no Accepted submission found for this problem during the OA's timeframe.")
        return
      }
      setState('solved')
      setMessage('Accepted submission found — marked solved and your score has been updated.')
      onSolved()
    } catch (e) {
      setState('idle')
      setMessage(errorText(e) || 'Recheck failed — try again in a moment.')
    }
  }
  return (
    <div
      className="flex flex-wrap items-center gap-3 rounded-xl border px-3 py-2"
      style={{ borderColor: 'var(--line)' }}
    >
      <span className="font-medium text-sm" style={{ color: 'var(--ink)' }}>
        {title}
      </span>
      <span className="text-xs" style={{ color: state === 'solved' ? '#16a34a' : 'var(--text-soft)' }}>
        {state === 'solved' ? 'Now marked solved' : 'Currently unsolved'}
      </span>
      <button
        type="button"
        className={`${secondaryButtonClass} ml-auto`}
        style={secondaryButtonStyle}
        disabled={state !== 'idle'}
        onClick={() => void run()}
      >
        {state === 'checking' ? 'Checking…' : state === 'solved' ? 'Solved' : 'Re-check now'}
      </button>
      {message && (
        <p className="w-full text-xs" role="status" style={{ color: 'var(--text-soft)' }}>
          {message}
        </p>
      )}
    </div>
  )
}

/**
 * The counters the exam kept, and one summary under them. The summary also speaks for the report
 * below (`flaggedInLog`: it lists an event above "info"; `logAltered`: its badge says the stored log
 * was changed), so it never calls a run clean there.
 */
export function IntegrityTiles({
  antiCheat,
  flaggedInLog = false,
  logAltered = false,
}: {
  antiCheat: Partial<AntiCheat> | undefined
  flaggedInLog?: boolean
  logAltered?: boolean
}) {
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)
  const tabs = n(antiCheat?.tabSwitches)
  const blurs = n(antiCheat?.blurCount)
  const pastes = n(antiCheat?.pasteCount)
  return (
    <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-6" data-testid="oa-integrity-tiles">
      <Stat label="Tab switches" value={tabs} warn={tabs > 0} />
      <Stat label="Window blur" value={blurs} warn={blurs > 2} />
      <Stat label="Copies" value={n(antiCheat?.copyCount)} warn={false} />
      <Stat label="Pastes" value={pastes} warn={pastes > 0} />
      <Stat label="Idle spells" value={n(antiCheat?.idleCount)} warn={false} />
      <Stat label="Time away" value={minSec(n(antiCheat?.awayMs))} warn={false} />
      <p className="col-span-full text-sm" style={{ color: 'var(--text-soft)' }}>
        {logAltered
          ? 'The stored integrity log was changed after the exam, so these counts cannot vouch for a clean run.'
          : tabs > 0 || pastes > 0 || flaggedInLog
            ? 'On a real proctored OA, tab switches and external pastes are the two flags that most often trigger a manual review. Worth practising clean.'
            : 'Clean run, no tab switches or external pastes detected.'}
      </p>
    </div>
  )
}
