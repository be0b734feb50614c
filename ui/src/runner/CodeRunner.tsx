// The code runner: an editor, a language picker limited to the question's languages and this
// machine's toolchains, editable test cases, "Run All" for case-by-case feedback and "Submit" for a
// recorded judgement over every case, hidden ones included.

import { Fragment, useCallback, useEffect, useEffectEvent, useMemo, useState, type ReactNode } from 'react'
import {
  Columns2,
  Copy,
  Info,
  Loader2,
  Maximize2,
  MessageSquare,
  Play,
  Plus,
  RotateCcw,
  Rows2,
  Send,
  X,
} from 'lucide-react'
import { errorText } from '@/core/errorText'
import { readLocal, writeLocal } from '@/core/storage'
import { useSessionUser } from '@/core/session'
import { TabStrip } from '@/core/components/TabStrip'
import { AiCoachPanel, QuestionTimer, SplitPane, type TestCase } from '@/library'
import type { CaseResult } from './commands'
import { CodeEditor } from './CodeEditor'
import { languageGroups, languages, normalizeOutput, pickerLanguageKeys } from './languages'
import { memoryText } from './memoryText'
import { clipOutput, runQuestionCases, runSingleCase, type RunnableQuestion } from './run'
import { isUntouched, starterCode } from './starterCode'
import { SubmissionResult } from './submissions/SubmissionResult'
import {
  addSubmission,
  overallVerdict,
  patchSubmission,
  useSubmissions,
  VERDICT_COLORS,
  type SubmissionCase,
} from './submissions/store'
import { useCodeDraft } from './useCodeDraft'

export type RunnerLayout = 'vertical' | 'horizontal' | 'zen'
const LAYOUT_KEY = 'quarn.runner.layout'
const LANGUAGE_KEY = 'quarn.runner.language'
export const casesKey = (section: string, slug: string) => `quarn.cases.${section}.${slug}`

export interface RunnerQuestion extends RunnableQuestion {
  title?: string
  functionSignature?: unknown
  statement?: string
  difficulty?: string
  hints?: string[]
  solution?: string
}

export interface CodeRunnerProps {
  question: RunnerQuestion
  section?: string
  languages?: string[] | null
  starter?: Record<string, string>
  visibleTests?: TestCase[]
  hiddenTests?: TestCase[]
  tests?: TestCase[]
  onSolved?: () => void
  onAttempt?: () => void
  showTimer?: boolean
  /** Takes exactly its host's height (a docked pane, which clips) instead of at least 480 px. */
  fill?: boolean
}

interface EditorCase {
  id: string
  stdin: string
  expected: string
  custom: boolean
}

export interface CaseRunResult {
  verdict: string
  statusText?: string
  stdout: string
  stderr?: string
  compileOutput?: string
  timeMs: number | null
  memoryMb: number | null
  pass: boolean | null
  expected: string
  stdin: string
}

type Tab = 'testcase' | 'result' | 'submissions' | 'ai'

const isToolchainError = (text: string) => /toolchain/i.test(text)

function storedCustomCases(section: string, slug: string): EditorCase[] {
  try {
    const parsed = JSON.parse(readLocal(casesKey(section, slug)) ?? '[]') as unknown
    if (!Array.isArray(parsed)) return []
    return parsed.map((c: { stdin?: unknown; expected?: unknown }, i) => ({
      id: `p${i}`,
      stdin: typeof c?.stdin === 'string' ? c.stdin : '',
      expected: typeof c?.expected === 'string' ? c.expected : '',
      custom: true,
    }))
  } catch {
    return []
  }
}

function writeCustomCases(section: string, slug: string, cases: EditorCase[]) {
  const custom = cases.filter((c) => c.custom).map(({ stdin, expected }) => ({ stdin, expected }))
  try {
    if (custom.length === 0) window.localStorage.removeItem(casesKey(section, slug))
    else writeLocal(casesKey(section, slug), JSON.stringify(custom))
  } catch {
    // the cases stay on screen; they are just not remembered
  }
}

const isBlank = (text: string | null | undefined) => !text || text.trim() === ''

export function CodeRunner(props: CodeRunnerProps) {
  const section = props.section ?? 'dsa'
  // another question starts over: code, cases, results and the first tab
  return <Runner key={`${section}\u0000${props.question.slug}`} {...props} section={section} />
}

function Runner({
  question,
  section = 'dsa',
  languages: allowed,
  starter = {},
  visibleTests: visibleProp,
  hiddenTests: hiddenProp,
  tests = [],
  onSolved,
  onAttempt,
  showTimer = true,
  fill = false,
}: CodeRunnerProps) {
  const user = useSessionUser()
  const slug = question.slug
  const visibleTests = useMemo(() => visibleProp ?? tests.filter((t) => !t.hidden), [visibleProp, tests])
  const hiddenTests = useMemo(() => hiddenProp ?? tests.filter((t) => Boolean(t.hidden)), [hiddenProp, tests])
  const runnable = useMemo<RunnableQuestion>(
    () => ({ ...question, section: question.section ?? section, visibleTests, hiddenTests }),
    [question, section, visibleTests, hiddenTests],
  )
  const hasTests = visibleTests.length + hiddenTests.length > 0 || (question.hiddenInSidecar ?? 0) > 0

  const pickerKeys = (allowed && allowed.length > 0 ? allowed : pickerLanguageKeys).filter((k) => languages[k])
  const availableKeys = pickerKeys.filter((k) => languages[k].available)
  const [language, setLanguage] = useState(() => {
    const stored = readLocal(LANGUAGE_KEY)
    return stored && availableKeys.includes(stored) ? stored : (availableKeys[0] ?? 'cpp17')
  })
  const starterOf = useCallback((lang: string) => starterCode(question, starter, lang), [question, starter])

  const draft = useCodeDraft(section, slug)
  const [code, setCode] = useState(() => starterOf(language))

  // a draft that arrives late replaces only code nobody has touched yet
  const [draftsSeen, setDraftsSeen] = useState(false)
  if (draft.hydrated && !draftsSeen) {
    setDraftsSeen(true)
    const stored = draft.getInitial(language)
    if (stored !== null && isUntouched(code, starterOf(language), language)) setCode(stored)
  }

  const changeCode = (next: string) => {
    setCode(next)
    if (!isUntouched(next, starterOf(language), language)) draft.save(language, next)
  }

  const switchLanguage = (next: string) => {
    if (next === language || !languages[next]?.available) return
    if (!isUntouched(code, starterOf(language), language)) draft.save(language, code)
    setLanguage(next)
    setCode(draft.getRemote(next) ?? starterOf(next))
    writeLocal(LANGUAGE_KEY, next)
  }

  const resetCode = () => {
    draft.clear(language)
    setCode(starterOf(language))
  }

  // ---- cases ----
  const [cases, setCases] = useState<EditorCase[]>(() => [
    ...visibleTests.map((t, i) => ({
      id: `s${i}`,
      stdin: t.stdin ?? t.input ?? '',
      expected: t.expected ?? t.output ?? '',
      custom: false,
    })),
    ...storedCustomCases(section, slug),
  ])
  const [selected, setSelected] = useState<string | null>(() => cases[0]?.id ?? null)
  const [results, setResults] = useState<Record<string, CaseRunResult>>({})
  const [runningCase, setRunningCase] = useState<string | null>(null)
  const [runningAll, setRunningAll] = useState(false)
  const [toolchainMissing, setToolchainMissing] = useState(false)

  const updateCases = (next: EditorCase[]) => {
    setCases(next)
    writeCustomCases(section, slug, next)
  }
  const addCase = (from?: EditorCase) => {
    const c: EditorCase = {
      id: `c${Date.now()}`,
      stdin: from?.stdin ?? '',
      expected: from?.expected ?? '',
      custom: true,
    }
    updateCases([...cases, c])
    setSelected(c.id)
  }
  const removeCase = (id: string) => {
    const next = cases.filter((c) => c.id !== id)
    updateCases(next)
    if (selected === id) setSelected(next[0]?.id ?? null)
  }
  const clearCustom = () => {
    const next = cases.filter((c) => !c.custom)
    updateCases(next)
    if (!next.some((c) => c.id === selected)) setSelected(next[0]?.id ?? null)
  }
  const editCase = (id: string, field: 'stdin' | 'expected', value: string) =>
    updateCases(cases.map((c) => (c.id === id ? { ...c, [field]: value } : c)))

  const busy = runningAll || runningCase !== null
  const [tab, setTab] = useState<Tab>('testcase')

  /** Answers false when the run must stop (no toolchain for the language). */
  const runCase = async (c: EditorCase): Promise<boolean> => {
    setRunningCase(c.id)
    try {
      const r = await runSingleCase({
        language,
        source: code,
        stdin: c.stdin,
        timeLimitMs: question.timeLimitMs,
        memoryLimitMb: question.memoryLimitMb,
      })
      // a case passes only when the program ran cleanly and printed the expected text; an output
      // that matched before a time-out or a crash is still a failure
      const pass = isBlank(c.expected)
        ? null
        : r.verdict === 'ok' && normalizeOutput(r.stdout) === normalizeOutput(c.expected)
      setResults((prev) => ({
        ...prev,
        [c.id]: { ...r, stdout: clipOutput(r.stdout), pass, expected: c.expected.trim(), stdin: c.stdin },
      }))
      return true
    } catch (error) {
      const text = errorText(error)
      if (isToolchainError(text)) {
        setToolchainMissing(true)
        return false
      }
      setResults((prev) => ({
        ...prev,
        [c.id]: {
          verdict: 'error',
          stdout: '',
          stderr: text,
          timeMs: null,
          memoryMb: null,
          pass: isBlank(c.expected) ? null : false,
          expected: c.expected.trim(),
          stdin: c.stdin,
        },
      }))
      return true
    } finally {
      setRunningCase(null)
    }
  }

  const runOne = async (c: EditorCase) => {
    if (busy) return
    onAttempt?.()
    setToolchainMissing(false)
    await runCase(c)
  }

  const runAll = async () => {
    if (busy || cases.length === 0) return
    onAttempt?.()
    setTab('testcase')
    setToolchainMissing(false)
    setRunningAll(true)
    // the verdicts on screen belong to the code that made them: a case not yet re-run shows none
    setResults({})
    try {
      for (const c of cases) if (!(await runCase(c))) break
    } finally {
      setRunningAll(false)
    }
  }

  // ---- submissions ----
  const { submissions } = useSubmissions(slug, section)
  const [submitting, setSubmitting] = useState(false)
  const [selectedSub, setSelectedSub] = useState<string | null>(null)
  // between the click and the stored record there is nothing to show but a spinner
  const [awaiting, setAwaiting] = useState(false)
  const shownSub = awaiting ? null : (submissions.find((s) => s.id === selectedSub) ?? submissions[0] ?? null)
  const judging = submitting || shownSub?.status === 'Queued' || shownSub?.status === 'Running'

  const submit = async () => {
    if (submitting || !hasTests) return
    setTab('result')
    if (!user) return
    const uid = user.uid
    onAttempt?.()
    setToolchainMissing(false)
    setSubmitting(true)
    setAwaiting(true)
    let id: string | null = null
    const known = [...visibleTests, ...hiddenTests]
    // progress reads "passed / cases to judge", the side file's cases included
    const expectedTotal = known.length + Math.max(0, question.hiddenInSidecar ?? 0)
    const record = (c: CaseResult): SubmissionCase => {
      const entry = known[c.index]
      const base: SubmissionCase = {
        index: c.index,
        pass: c.verdict === 'ok',
        hidden: Boolean(c.hidden),
        verdict: c.verdict,
        timeMs: c.timeMs,
        memoryMb: c.memoryMb,
      }
      if (c.hidden) return base
      return {
        ...base,
        stdin: entry?.stdin ?? entry?.input ?? '',
        expected: entry?.expected ?? entry?.output ?? '',
        got: clipOutput(c.stdout ?? ''),
      }
    }
    try {
      id = await addSubmission(uid, {
        section,
        slug,
        title: question.title || slug,
        language,
        languageLabel: languages[language]?.label ?? language,
        source: code,
        timeLimitMs: question.timeLimitMs ?? null,
        memoryLimitMb: question.memoryLimitMb ?? null,
        total: expectedTotal,
      })
      if (!id) return
      const subId = id
      setSelectedSub(subId)
      setAwaiting(false)
      await patchSubmission(uid, subId, { status: 'Running', phase: 'compiling' })
      const seen: SubmissionCase[] = []
      const answer = await runQuestionCases({
        language,
        source: code,
        question: runnable,
        onCase: (c) => {
          seen.push(record(c))
          void patchSubmission(uid, subId, {
            phase: 'judging',
            cases: [...seen],
            passed: seen.filter((x) => x.pass).length,
            total: Math.max(expectedTotal, seen.length),
          }).catch((error: unknown) => console.warn('[CodeRunner] progress write failed:', error))
        },
      })
      // the answer is the record of what was judged; events may have been lost on the way
      const finalCases = [...(answer.cases ?? [])].sort((a, b) => a.index - b.index).map(record)
      const passed = finalCases.filter((c) => c.pass).length
      const total = finalCases.length
      const verdict =
        answer.verdict === 'compile_error' ? 'Compilation Error' : overallVerdict({ cases: finalCases, passed, total })
      const times = finalCases
        .map((c) => c.timeMs)
        .filter((t): t is number => typeof t === 'number' && Number.isFinite(t))
      const mems = finalCases
        .map((c) => c.memoryMb)
        .filter((m): m is number => typeof m === 'number' && Number.isFinite(m))
      await patchSubmission(uid, subId, {
        status: 'Finished',
        phase: 'done',
        verdict,
        cases: finalCases,
        passed,
        total,
        runtimeMs: times.length ? Math.round(Math.max(...times)) : null,
        memoryMb: mems.length ? Math.round(Math.max(...mems) * 10) / 10 : null,
        compileOutput: answer.compileOutput ?? '',
        finishedAt: Date.now(),
      })
      if (verdict === 'Accepted') onSolved?.()
    } catch (error) {
      const text = errorText(error)
      if (isToolchainError(text)) setToolchainMissing(true)
      if (id) await patchSubmission(uid, id, { status: 'Failed', phase: 'done', error: text }).catch(() => undefined)
      console.error('[CodeRunner] submit failed:', error)
    } finally {
      setSubmitting(false)
      setAwaiting(false)
    }
  }

  // the page-wide shortcuts are caught before the editor, whose own Mod-Enter would add a line
  const onKey = useEffectEvent((e: KeyboardEvent) => {
    if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || e.altKey) return
    e.preventDefault()
    e.stopPropagation()
    if (e.shiftKey) void submit()
    else void runAll()
  })
  useEffect(() => {
    const handler = (e: KeyboardEvent) => onKey(e)
    window.addEventListener('keydown', handler, true)
    return () => window.removeEventListener('keydown', handler, true)
  }, [])

  // ---- layout ----
  const [layout, setLayoutState] = useState<RunnerLayout>(() => {
    const stored = readLocal(LAYOUT_KEY)
    return stored === 'horizontal' || stored === 'zen' ? stored : 'vertical'
  })
  const setLayout = (next: RunnerLayout) => {
    setLayoutState(next)
    writeLocal(LAYOUT_KEY, next)
  }
  const [zenChat, setZenChat] = useState(false)

  const groups = useMemo(() => languageGroups(pickerKeys), [pickerKeys])
  const anyUnavailable = pickerKeys.some((k) => !languages[k].available)

  const coach = (
    <AiCoachPanel
      question={{
        title: question.title,
        difficulty: question.difficulty,
        statement: question.statement,
        hints: question.hints,
      }}
      language={language}
      source={code}
      signedIn={!!user}
      solution={question.solution}
    />
  )

  const toolbar = (
    <div
      className="flex flex-wrap items-center gap-2 border-b border-[var(--line)] px-3 py-2"
      data-testid="runner-toolbar"
    >
      <select
        aria-label="Language"
        className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-2 py-1 text-sm text-[var(--ink)]"
        value={language}
        onChange={(e) => switchLanguage(e.target.value)}
      >
        {groups.map(([group, keys]) => (
          <optgroup key={group} label={group}>
            {keys.map((k) => (
              <option key={k} value={k} disabled={!languages[k].available}>
                {languages[k].label}
              </option>
            ))}
          </optgroup>
        ))}
        {!pickerKeys.includes(language) && <option value={language}>{languages[language]?.label ?? language}</option>}
      </select>
      {anyUnavailable && (
        <span
          title="Greyed-out languages in the picker aren't supported by the local runner yet."
          data-testid="languages-info"
          className="text-[var(--text-soft)]"
        >
          <Info size={15} />
        </span>
      )}
      <div
        className="flex items-center gap-0.5 rounded-lg border border-[var(--line)] p-0.5"
        role="group"
        aria-label="Layout"
      >
        {(
          [
            ['vertical', Rows2, 'Editor above console'],
            ['horizontal', Columns2, 'Editor beside console'],
            ['zen', Maximize2, 'Editor only'],
          ] as const
        ).map(([key, Icon, title]) => (
          <button
            key={key}
            type="button"
            title={title}
            aria-pressed={layout === key}
            data-layout={key}
            className="rounded-md p-1"
            style={{ background: layout === key ? 'var(--surface-2, rgba(148,163,184,0.2))' : undefined }}
            onClick={() => setLayout(key)}
          >
            <Icon size={15} />
          </button>
        ))}
      </div>
      <button
        type="button"
        title="Reset to starter code"
        aria-label="Reset to starter code"
        className="rounded-md p-1 text-[var(--text-soft)]"
        onClick={resetCode}
      >
        <RotateCcw size={15} />
      </button>
      <div className="ml-auto flex items-center gap-2">
        {showTimer && <QuestionTimer section={section} slug={slug} />}
        {layout === 'zen' && (
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg border border-[var(--line)] px-3 py-1 text-sm"
            aria-pressed={zenChat}
            onClick={() => setZenChat(!zenChat)}
          >
            <MessageSquare size={14} /> AI Help
          </button>
        )}
        <button
          type="button"
          title="Ctrl/Cmd+Enter"
          className="flex items-center gap-1 rounded-lg border border-[var(--line)] px-3 py-1 text-sm font-medium disabled:opacity-50"
          disabled={busy || cases.length === 0}
          onClick={() => void runAll()}
        >
          {runningAll ? <Loader2 size={14} className="animate-spin" /> : <Play size={14} />} Run All
        </button>
        {hasTests && (
          <button
            type="button"
            title="Ctrl/Cmd+Shift+Enter"
            className="flex items-center gap-1 rounded-lg px-3 py-1 text-sm font-semibold text-white disabled:opacity-50"
            style={{ background: 'var(--green-fill)' }}
            disabled={submitting}
            onClick={() => void submit()}
          >
            {submitting ? <Loader2 size={14} className="animate-spin" /> : <Send size={14} />} Submit
          </button>
        )}
      </div>
    </div>
  )

  const editor = <CodeEditor value={code} onChange={changeCode} language={languages[language]?.cm ?? 'cpp'} />

  const notice = (
    <div className="m-4 rounded-lg border border-[#f97316] p-3 text-sm" role="alert" data-testid="toolchain-notice">
      No local toolchain found for this language. Install it (e.g. g++, python, node) and check{' '}
      <strong>Toolchains</strong> in the sidebar to verify it&apos;s detected.
    </div>
  )

  const selectedCase = cases.find((c) => c.id === selected) ?? null
  const testcaseTab = (
    <div className="flex min-h-0 flex-col gap-3 p-3" data-testid="testcase-tab">
      <div className="flex flex-wrap items-center gap-1.5">
        {cases.map((c, i) => {
          const r = results[c.id]
          const color = r
            ? r.pass === true
              ? 'var(--green)'
              : r.pass === false || r.verdict !== 'ok'
                ? 'var(--red)'
                : undefined
            : undefined
          return (
            <div
              key={c.id}
              className="flex items-center rounded-lg border border-[var(--line)] text-xs"
              style={{ borderColor: selected === c.id ? 'var(--blue)' : undefined }}
            >
              <button
                type="button"
                className="px-2 py-1 font-medium"
                style={{ color }}
                onClick={() => setSelected(c.id)}
                data-case-tab={c.id}
              >
                Case {i + 1}
              </button>
              <button
                type="button"
                title="Run this case"
                aria-label={`Run case ${i + 1}`}
                className="px-1 py-1 disabled:opacity-40"
                disabled={busy}
                onClick={() => void runOne(c)}
              >
                {runningCase === c.id ? <Loader2 size={12} className="animate-spin" /> : <Play size={12} />}
              </button>
              {c.custom && (
                <button
                  type="button"
                  title="Remove case"
                  aria-label={`Remove case ${i + 1}`}
                  className="px-1 py-1"
                  onClick={() => removeCase(c.id)}
                >
                  <X size={12} />
                </button>
              )}
            </div>
          )
        })}
        <button
          type="button"
          className="flex items-center gap-1 rounded-lg border border-dashed border-[var(--line)] px-2 py-1 text-xs"
          onClick={() => addCase()}
        >
          <Plus size={12} /> Add case
        </button>
        {cases.filter((c) => c.custom).length > 1 && (
          <button type="button" className="rounded-lg px-2 py-1 text-xs text-[var(--text-soft)]" onClick={clearCustom}>
            Clear custom
          </button>
        )}
      </div>
      {cases.length === 0 ? (
        <p className="text-sm text-[var(--text-soft)]">No test cases yet. Add a custom one to try your code.</p>
      ) : selectedCase ? (
        <CaseView
          c={selectedCase}
          result={results[selectedCase.id]}
          running={runningCase === selectedCase.id}
          onEdit={editCase}
          onDuplicate={() => addCase(selectedCase)}
        />
      ) : null}
    </div>
  )

  const submissionsTab = !user ? (
    <p className="p-4 text-sm text-[var(--text-soft)]">Sign in to record and browse your submissions.</p>
  ) : submissions.length === 0 ? (
    <p className="p-4 text-sm text-[var(--text-soft)]">
      No submissions yet for this problem. Hit Submit to record one.
    </p>
  ) : (
    <ul className="flex flex-col divide-y divide-[var(--line)] p-2 text-sm" data-testid="runner-submissions">
      {submissions.map((s) => (
        <li key={s.id}>
          <button
            type="button"
            className="flex w-full items-center gap-3 px-2 py-1.5 text-left"
            onClick={() => {
              setSelectedSub(s.id)
              setTab('result')
            }}
          >
            {s.status === 'Queued' || s.status === 'Running' ? <Loader2 size={13} className="animate-spin" /> : null}
            <span style={{ color: VERDICT_COLORS[s.verdict] }} className="font-semibold">
              {s.status === 'Failed' ? 'Failed' : s.verdict}
            </span>
            <span className="text-[var(--text-soft)]">{s.languageLabel ?? s.language}</span>
            <span className="ml-auto text-xs text-[var(--text-soft)]">{new Date(s.createdAt).toLocaleString()}</span>
          </button>
        </li>
      ))}
    </ul>
  )

  const tabContent: Record<Tab, ReactNode> = {
    testcase: testcaseTab,
    result: !user ? (
      <p className="p-4 text-sm text-[var(--text-soft)]">Sign in to submit and track verdicts.</p>
    ) : (
      <SubmissionResult submission={shownSub} running={awaiting} />
    ),
    submissions: submissionsTab,
    ai: coach,
  }
  const tabs: [Tab, ReactNode][] = [
    ['testcase', 'Testcase'],
    ...(hasTests
      ? ([
          [
            'result',
            <Fragment key="r">Result{judging ? <span className="ml-1 text-[var(--blue)]">•</span> : null}</Fragment>,
          ],
        ] as [Tab, ReactNode][])
      : []),
    ['submissions', `Submissions${user ? ` (${submissions.length})` : ''}`],
    ['ai', 'AI Help'],
  ]
  const shownTab = tab === 'result' && !hasTests ? 'testcase' : tab

  const consolePane = (
    <div className="flex h-full min-h-0 flex-col" data-testid="runner-console">
      <TabStrip label="Console" tabs={tabs} selected={shownTab} onSelect={setTab} />
      <div className="min-h-0 flex-1 overflow-auto">{toolchainMissing ? notice : tabContent[shownTab]}</div>
    </div>
  )

  return (
    <div
      className={`flex h-full ${fill ? 'min-h-0' : 'min-h-[480px]'} flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]`}
      data-testid="code-runner"
      data-layout={layout}
    >
      {toolbar}
      <div className="relative min-h-0 flex-1">
        {layout === 'zen' ? (
          <>
            {editor}
            {zenChat && (
              <div
                className="absolute right-3 bottom-3 z-10 flex h-[70%] w-[380px] flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)] shadow-xl"
                data-testid="zen-chat"
              >
                {coach}
              </div>
            )}
          </>
        ) : (
          <SplitPane
            key={layout}
            a={editor}
            b={consolePane}
            direction={layout === 'horizontal' ? 'horizontal' : 'vertical'}
            storageKey={`quarn.runner.split.${layout}`}
            initial={layout === 'horizontal' ? 0.55 : 0.62}
            className="h-full"
          />
        )}
      </div>
    </div>
  )
}

function IoPanel({ label, text, tone }: { label: string; text: string; tone?: 'good' | 'bad' }) {
  const border = tone === 'good' ? '#16a34a' : tone === 'bad' ? '#ef4444' : 'var(--line)'
  return (
    <div className="flex flex-col gap-1" data-panel={label} data-tone={tone}>
      <div className="text-xs font-semibold text-[var(--text-soft)]">{label}</div>
      <pre
        className="max-h-[180px] overflow-auto rounded-lg border p-2 font-mono text-xs whitespace-pre-wrap"
        style={{
          borderColor: border,
          background: tone === 'bad' ? 'rgba(239,68,68,0.08)' : tone === 'good' ? 'rgba(22,163,74,0.08)' : undefined,
        }}
      >
        {text === '' ? '(empty)' : text}
      </pre>
    </div>
  )
}

function statusOf(r: CaseRunResult): string {
  if (r.expected !== '') return r.pass ? 'Passed' : 'Failed'
  if (r.verdict === 'ok') return 'Ran successfully'
  return r.statusText || 'Error'
}

function CaseView({
  c,
  result,
  running,
  onEdit,
  onDuplicate,
}: {
  c: EditorCase
  result: CaseRunResult | undefined
  running: boolean
  onEdit: (id: string, field: 'stdin' | 'expected', value: string) => void
  onDuplicate: () => void
}) {
  const field = (label: string, key: 'stdin' | 'expected') => (
    <label className="flex flex-col gap-1 text-xs font-semibold text-[var(--text-soft)]">
      {label}
      <textarea
        aria-label={`${label} of this case`}
        className="min-h-16 rounded-lg border border-[var(--line)] bg-[var(--surface)] p-2 font-mono text-xs font-normal text-[var(--ink)]"
        readOnly={!c.custom}
        value={c[key]}
        onChange={(e) => onEdit(c.id, key, e.target.value)}
      />
    </label>
  )
  const ok = result ? result.verdict === 'ok' && result.pass !== false : false
  return (
    <div className="flex flex-col gap-3">
      <div className="grid gap-3 md:grid-cols-2">
        {field('Input', 'stdin')}
        {field('Expected Output', 'expected')}
      </div>
      <div>
        <button type="button" className="flex items-center gap-1 text-xs text-[var(--text-soft)]" onClick={onDuplicate}>
          <Copy size={12} /> Duplicate case
        </button>
      </div>
      {running ? (
        <p className="text-sm">Running…</p>
      ) : !result ? (
        <p className="text-sm text-[var(--text-soft)]">
          Run this case to see input, expected output, your output, and status.
        </p>
      ) : (
        <div className="flex flex-col gap-2" data-testid="case-result">
          <div className="flex flex-wrap items-center gap-3 text-sm">
            <strong
              data-testid="case-status"
              style={{
                color:
                  result.pass === true || (result.pass === null && result.verdict === 'ok')
                    ? 'var(--green)'
                    : 'var(--red)',
              }}
            >
              {statusOf(result)}
            </strong>
            {result.timeMs !== null && <span data-testid="case-time">{result.timeMs} ms</span>}
            {result.memoryMb !== null && <span data-testid="case-memory">{memoryText(result.memoryMb)} MB</span>}
          </div>
          <IoPanel label="Input" text={result.stdin} />
          {result.expected !== '' && <IoPanel label="Expected Output" text={result.expected} />}
          <IoPanel
            label="Your Output"
            text={result.stdout || result.stderr || result.compileOutput || '(no output)'}
            tone={!ok ? 'bad' : result.pass === true ? 'good' : undefined}
          />
        </div>
      )}
    </div>
  )
}
