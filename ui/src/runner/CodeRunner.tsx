// The code runner: an editor, a language picker limited to the question's languages and this
// machine's toolchains, editable test cases, "Run All" for case-by-case feedback and "Submit" for a
// recorded judgement over every case, hidden ones included.

import { useCallback, useMemo, useState } from 'react'
import { useShortcuts } from '@/core/shortcuts'
import { readLocal, writeLocal } from '@/core/storage'
import { useSessionUser } from '@/core/session'
import { AiCoachPanel, type TestCase } from '@/content'
import { CasesTab } from './CasesTab'
import { isBusy } from './cases'
import { CodeEditor } from './CodeEditor'
import { languages, pickerLanguageKeys } from './languages'
import type { RunnableQuestion } from './run'
import { RunnerConsole, type ConsoleTab } from './RunnerConsole'
import { RunnerPanes, useRunnerLayout } from './RunnerLayout'
import { RunnerToolbar } from './RunnerToolbar'
import { isUntouched, starterCode } from './starterCode'
import { useCases } from './useCases'
import { useCodeDraft } from './useCodeDraft'
import { useSubmit } from './useSubmit'

const LANGUAGE_KEY = 'quarn.runner.language'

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
  const runnable = useMemo(
    () => ({ ...question, section: question.section ?? section, visibleTests, hiddenTests }),
    [question, section, visibleTests, hiddenTests],
  )
  const hasTests = visibleTests.length + hiddenTests.length > 0 || (question.hiddenInSidecar ?? 0) > 0

  // ---- language and code ----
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

  // ---- runs ----
  const [tab, setTab] = useState<ConsoleTab>('testcase')
  const [toolchainMissing, setToolchainMissing] = useState(false)
  const cases = useCases(section, slug, visibleTests, {
    language,
    code,
    timeLimitMs: question.timeLimitMs,
    memoryLimitMb: question.memoryLimitMb,
    onAttempt,
    onToolchainMissing: setToolchainMissing,
    onRunAll: () => setTab('testcase'),
  })
  const submission = useSubmit({
    user,
    section,
    question: runnable,
    language,
    code,
    hasTests,
    onAttempt,
    onSolved,
    onStart: () => setTab('result'),
    onToolchainMissing: setToolchainMissing,
  })

  // caught before the editor, whose own Mod-Enter would add a line
  useShortcuts(
    [
      { keys: 'Mod-Enter', run: () => void cases.runAll(), typing: true, stop: 'propagation' },
      { keys: 'Shift-Mod-Enter', run: () => void submission.submit(), typing: true, stop: 'propagation' },
    ],
    { phase: 'capture' },
  )

  const layout = useRunnerLayout()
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

  return (
    <div
      className={`flex h-full ${fill ? 'min-h-0' : 'min-h-[480px]'} flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)]`}
      data-testid="code-runner"
      data-layout={layout.layout}
    >
      <RunnerToolbar
        pickerKeys={pickerKeys}
        language={language}
        onLanguage={switchLanguage}
        layout={layout}
        onReset={resetCode}
        timer={showTimer ? { section, slug } : null}
        canRun={!isBusy(cases.state) && cases.state.cases.length > 0}
        runningAll={cases.state.runningAll}
        onRunAll={() => void cases.runAll()}
        submit={hasTests ? { submitting: submission.submitting, onSubmit: () => void submission.submit() } : null}
      />
      <div className="relative min-h-0 flex-1">
        <RunnerPanes
          layout={layout.layout}
          zenChat={layout.zenChat}
          editor={<CodeEditor value={code} onChange={changeCode} language={languages[language]?.cm ?? 'cpp'} />}
          coach={coach}
          consolePane={
            <RunnerConsole
              tab={tab}
              onTab={setTab}
              signedIn={!!user}
              hasTests={hasTests}
              toolchainMissing={toolchainMissing}
              testcase={<CasesTab state={cases.state} apply={cases.apply} onRun={(c) => void cases.runOne(c)} />}
              coach={coach}
              submissions={submission.submissions}
              shown={submission.shown}
              awaiting={submission.awaiting}
              judging={submission.judging}
              onChoose={submission.choose}
            />
          }
        />
      </div>
    </div>
  )
}
