// The coding answer panel of the exam: an editor in one of the machine's languages, "Run" over the
// shown samples for quick feedback, and "Submit", which judges every case (hidden and side-file
// ones included) on this machine and records the outcome in the attempt. Nothing is scored here.

import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState } from 'react'
import { Loader2, Lock, Play, RotateCcw, Send } from 'lucide-react'
import { now as clockNow } from '@/core/clock'
import { errorText } from '@/core/errorText'
import { TabStrip } from '@/core/components/TabStrip'
import { SplitPane } from '@/core/components/SplitPane'
import { useShortcuts } from '@/core/shortcuts'
import {
  clipOutput,
  CodeEditor,
  defaultLanguage,
  isUntouched,
  languageGroups,
  languages,
  NO_CASES_TEXT,
  pickerLanguageKeys,
  runQuestionCases,
  runSingleCase,
  starterCode,
  starterComment,
} from '@/runner'
import type { PanelHandle, PanelProps } from './panelTypes'
import { sampleOutcome, type SampleOutcome } from './sampleOutcome'

const SAVE_DELAY_MS = 400

type Tab = 'samples' | 'submission'

/** The question's starter for a language; the shared "cpp" starter serves the C++ keys only. */
function examStarter(question: PanelProps['question'], language: string): string {
  const starter = language === 'c' ? { c: question.starter?.c } : question.starter
  return starterCode(question as { functionSignature?: unknown }, starter as Record<string, string>, language)
}

export const CodingPanel = forwardRef<PanelHandle, PanelProps>(function CodingPanel(props, ref) {
  // another question starts over: language, code, samples and the submission state
  return <CodingPanelBody key={props.question.slug} {...props} ref={ref} />
})

const CodingPanelBody = forwardRef<PanelHandle, PanelProps>(function CodingPanelBody(props, ref) {
  const { question, section, locked, covered, getCode, saveCode, recordRun, trackGrading } = props
  const slug = question.slug
  const samples = question.visibleTests ?? []
  const hasCases = samples.length + (question.hiddenTests?.length ?? 0) > 0 || (question.hiddenInSidecar ?? 0) > 0

  const listed = question.languages?.length ? question.languages : pickerLanguageKeys
  const offered = listed.filter((key) => languages[key]?.available)
  const [language, setLanguageState] = useState(() => defaultLanguage(question))
  const initialCode = (lang: string) => {
    const stored = getCode(slug, lang)
    return stored ? stored : examStarter(question, lang)
  }
  const [code, setCode] = useState(() => initialCode(language))

  // ---- drafts: 400 ms after the last keystroke; a pending one is written before anything moves on
  const pending = useRef<{ language: string; code: string; timer: number } | null>(null)
  const latest = useRef(props)
  useEffect(() => {
    latest.current = props
  })
  const flush = useCallback(() => {
    const p = pending.current
    if (!p) return
    window.clearTimeout(p.timer)
    pending.current = null
    latest.current.saveCode(latest.current.question.slug, p.language, p.code)
  }, [])
  useEffect(() => flush, [flush])
  // a keystroke made before the lock still counts
  useEffect(() => {
    if (locked) flush()
  }, [locked, flush])

  const changeCode = (next: string) => {
    // the editor echoes every value it is given; only the candidate's edits are drafts
    if (next === code) return
    setCode(next)
    if (locked) return
    if (pending.current) window.clearTimeout(pending.current.timer)
    pending.current = { language, code: next, timer: window.setTimeout(flush, SAVE_DELAY_MS) }
  }

  const switchLanguage = (next: string) => {
    if (next === language || !languages[next]?.available) return
    flush()
    setLanguageState(next)
    props.setLanguage(slug, next)
    setCode(initialCode(next))
  }

  const reset = () => changeCode(examStarter(question, language))

  // ---- samples
  const [tab, setTab] = useState<Tab>('samples')
  const [running, setRunning] = useState(false)
  const [outcomes, setOutcomes] = useState<(SampleOutcome | 'running' | null)[]>([])

  const run = async () => {
    if (running || locked || samples.length === 0) return
    setRunning(true)
    recordRun(slug)
    setTab('samples')
    const source = code
    const results: (SampleOutcome | 'running' | null)[] = samples.map(() => null)
    setOutcomes([...results])
    try {
      for (let i = 0; i < samples.length; i++) {
        results[i] = 'running'
        setOutcomes([...results])
        const sample = samples[i]
        try {
          const single = await runSingleCase({
            language,
            source,
            stdin: sample.stdin ?? sample.input ?? '',
            timeLimitMs: question.timeLimitMs,
            memoryLimitMb: question.memoryLimitMb,
          })
          results[i] = sampleOutcome(single, sample.expected ?? sample.output)
        } catch (error) {
          results[i] = sampleOutcome({ verdict: 'error', error: errorText(error) }, sample.expected ?? sample.output)
        }
        setOutcomes([...results])
      }
    } finally {
      setRunning(false)
    }
  }

  // ---- submission
  const [submitting, setSubmitting] = useState(false)
  const [submittedOnce, setSubmittedOnce] = useState(false)
  const [submitError, setSubmitError] = useState<string | null>(null)
  const busy = useRef(false)

  const submit = (): Promise<unknown> | null => {
    setTab('submission')
    if (!hasCases || locked || busy.current) return null
    if (code.trim() === '' || code === starterComment(language)) return null
    busy.current = true
    setSubmitting(true)
    const source = code
    const lang = language
    flush()
    saveCode(slug, lang, source)
    const p = latest.current
    const work = (async () => {
      try {
        const answer = await runQuestionCases({
          language: lang,
          source,
          question: { ...question, section: question.section || section },
        })
        const cases = answer.cases ?? []
        const verdict = answer.verdict === 'ok' ? 'Accepted' : 'Wrong Answer'
        p.recordResult(slug, {
          verdict,
          passed: cases.filter((c) => c.verdict === 'ok').length,
          total: cases.length,
          timeMs: clockNow(),
        })
        p.recordSubmit(slug, '')
        setSubmittedOnce(true)
        setSubmitError(null)
        p.onSubmitted(slug, { verdict })
      } catch (error) {
        console.error('[ExamRunner] submit failed:', error)
        setSubmitError(errorText(error))
      } finally {
        busy.current = false
        setSubmitting(false)
      }
    })()
    trackGrading(work)
    return work
  }

  const hasContent = () => !isUntouched(code, examStarter(question, language), language)

  useImperativeHandle(ref, () => ({ submit, hasContent, kind: 'judge' as const, slug }))

  // caught before the editor, whose own Mod-Enter would add a line
  useShortcuts(
    [
      { keys: 'Mod-Enter', run: () => void run(), when: () => !covered, typing: true },
      { keys: 'Shift-Mod-Enter', run: () => void submit(), when: () => !covered, typing: true },
    ],
    { phase: 'capture' },
  )

  const groups = languageGroups(offered)
  const toolbar = (
    <div className="flex flex-wrap items-center gap-2 border-b border-[var(--line)] px-3 py-2">
      <select
        aria-label="Language"
        className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-2 py-1 text-sm text-[var(--ink)]"
        value={language}
        disabled={locked}
        onChange={(e) => switchLanguage(e.target.value)}
      >
        {groups.map(([group, keys]) => (
          <optgroup key={group} label={group}>
            {keys.map((key) => (
              <option key={key} value={key}>
                {languages[key].label}
              </option>
            ))}
          </optgroup>
        ))}
        {!offered.includes(language) && <option value={language}>{languages[language]?.label ?? language}</option>}
      </select>
      <button
        type="button"
        title="Reset to starter code"
        aria-label="Reset to starter code"
        className="rounded-md p-1 text-[var(--text-soft)] disabled:opacity-40"
        disabled={locked}
        onClick={reset}
      >
        <RotateCcw size={15} />
      </button>
      <div className="ml-auto flex items-center gap-2">
        <button
          type="button"
          title="Run the shown samples (Ctrl/Cmd+Enter)"
          className="flex items-center gap-1 rounded-lg border border-[var(--line)] px-3 py-1 text-sm font-medium disabled:opacity-50"
          disabled={running || locked || samples.length === 0}
          onClick={() => void run()}
        >
          {running ? <Loader2 size={14} className="animate-spin" /> : <Play size={14} />} Run
        </button>
        <button
          type="button"
          title="Judge every test case (Ctrl/Cmd+Shift+Enter)"
          className="flex items-center gap-1 rounded-lg px-3 py-1 text-sm font-semibold text-white disabled:opacity-50"
          style={{ background: 'var(--green-fill)' }}
          disabled={submitting || locked}
          onClick={() => submit()}
        >
          {submitting ? <Loader2 size={14} className="animate-spin" /> : <Send size={14} />} Submit
        </button>
      </div>
    </div>
  )

  const editor = (
    <div className="relative h-full">
      <div className="h-full" inert={locked}>
        <CodeEditor value={code} onChange={changeCode} language={languages[language]?.cm ?? 'cpp'} />
      </div>
      {locked && (
        <span
          className="absolute top-2 right-3 flex items-center gap-1 rounded-md border border-[var(--line)] bg-[var(--surface)] px-2 py-0.5 text-xs font-medium text-[var(--text-soft)]"
          data-testid="editor-locked"
        >
          <Lock size={12} /> Editor locked
        </span>
      )}
    </div>
  )

  const samplesTab =
    samples.length === 0 ? (
      <p className="p-4 text-sm text-[var(--text-soft)]">No visible samples for this problem.</p>
    ) : (
      <div className="flex flex-col gap-3 p-3 text-sm">
        {samples.map((sample, i) => (
          <SampleView
            key={i}
            index={i}
            input={sample.stdin ?? sample.input ?? ''}
            expected={(sample.expected ?? sample.output ?? '').trim()}
            outcome={outcomes[i] ?? null}
          />
        ))}
        <p className="text-xs text-[var(--text-soft)]">
          Running samples only checks the shown cases — it does not judge hidden tests or affect your score.
        </p>
      </div>
    )

  let submissionText: string
  if (submitting) submissionText = 'Judging on your machine…'
  else if (submittedOnce)
    submissionText =
      'Submitted. You can resubmit a newer version or move on.' +
      (submitError
        ? ` (Last attempt hit an error: ${submitError})`
        : ' Scores and test results appear on your report once the OA ends.')
  else if (submitError)
    submissionText = `Submit failed: ${submitError}. Your code is saved and will still be judged when the OA ends — but please try submitting again.`
  else submissionText = 'Submit your solution — it is judged locally and scored after the OA ends.'
  const submissionTab = (
    <div className="flex flex-col gap-2 p-4 text-sm" data-testid="submission-tab">
      <p className="flex items-center gap-2" style={{ color: submitError && !submitting ? 'var(--red)' : undefined }}>
        {submitting && <Loader2 size={14} className="animate-spin" />}
        {submissionText}
      </p>
      {!hasCases && <p className="text-[var(--text-soft)]">{NO_CASES_TEXT}</p>}
    </div>
  )

  const tabs: [Tab, string][] = [
    ['samples', `Samples (${samples.length})`],
    ['submission', 'Submission'],
  ]
  const consolePane = (
    <div className="flex h-full min-h-0 flex-col">
      <TabStrip label="Results" tabs={tabs} selected={tab} onSelect={setTab} />
      <div className="min-h-0 flex-1 overflow-auto" role="tabpanel">
        {tab === 'samples' ? samplesTab : submissionTab}
      </div>
    </div>
  )

  return (
    <div
      className="flex h-full min-h-0 flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]"
      data-testid="coding-panel"
      inert={covered}
    >
      {toolbar}
      <div className="min-h-0 flex-1">
        <SplitPane
          direction="vertical"
          storageKey="quarn.oa.runner.split"
          initial={0.6}
          className="h-full"
          a={editor}
          b={consolePane}
        />
      </div>
    </div>
  )
})

const MARK_COLOR: Record<string, string | undefined> = { Passed: 'var(--green)', Failed: 'var(--red)' }

function SampleView({
  index,
  input,
  expected,
  outcome,
}: {
  index: number
  input: string
  expected: string
  outcome: SampleOutcome | 'running' | null
}) {
  const done = outcome !== 'running' && outcome !== null ? outcome : null
  const mark = outcome === 'running' ? '…' : (done?.mark ?? '—')
  return (
    <section className="rounded-lg border border-[var(--line)]" data-testid={`sample-${index + 1}`}>
      <header className="flex items-center gap-2 border-b border-[var(--line)] px-3 py-1.5">
        <span className="font-semibold">Sample {index + 1}</span>
        <span className="font-medium" style={{ color: MARK_COLOR[mark] }} data-testid="sample-mark">
          {mark}
        </span>
        {done?.statusText && (
          <span className="text-xs text-[var(--red)]" data-testid="sample-status">
            {done.statusText}
          </span>
        )}
      </header>
      <div className="grid gap-2 p-3 md:grid-cols-3">
        <OutputBlock label="Input" text={input} />
        <OutputBlock label="Expected" text={expected} />
        {done && <OutputBlock label="Your output" text={done.output} testId="sample-output" />}
      </div>
    </section>
  )
}

function OutputBlock({ label, text, testId }: { label: string; text: string; testId?: string }) {
  return (
    <div className="min-w-0" data-testid={testId}>
      <div className="mb-1 text-xs text-[var(--text-soft)]">{label}</div>
      <pre className="max-h-48 overflow-auto rounded-md bg-[var(--surface-2,rgba(148,163,184,0.12))] px-2 py-1 font-mono text-xs whitespace-pre-wrap">
        {text === '' ? '(empty)' : clipOutput(text)}
      </pre>
    </div>
  )
}
