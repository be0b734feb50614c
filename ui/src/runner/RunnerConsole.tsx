// The runner's results area: the console's tabs (the cases, the shown submission's result, this
// question's submissions, the coach) over their pane, or the notice that no toolchain was found.

import { Fragment, type ReactNode } from 'react'
import { Loader2 } from 'lucide-react'
import { TabStrip } from '@/core/components/TabStrip'
import { SubmissionResult } from './submissions/SubmissionResult'
import { VERDICT_COLORS, type Submission } from './submissions/store'

export type ConsoleTab = 'testcase' | 'result' | 'submissions' | 'ai'

export interface RunnerConsoleProps {
  tab: ConsoleTab
  onTab: (tab: ConsoleTab) => void
  signedIn: boolean
  /** Without cases to judge there is no Result tab. */
  hasTests: boolean
  toolchainMissing: boolean
  testcase: ReactNode
  coach: ReactNode
  submissions: Submission[]
  shown: Submission | null
  awaiting: boolean
  judging: boolean
  onChoose: (id: string) => void
}

const soft = 'p-4 text-sm text-[var(--text-soft)]'

export function RunnerConsole(props: RunnerConsoleProps) {
  const { signedIn, hasTests, submissions } = props
  const list = !signedIn ? (
    <p className={soft}>Sign in to record and browse your submissions.</p>
  ) : submissions.length === 0 ? (
    <p className={soft}>No submissions yet for this problem. Hit Submit to record one.</p>
  ) : (
    <ul className="flex flex-col divide-y divide-[var(--line)] p-2 text-sm" data-testid="runner-submissions">
      {submissions.map((s) => (
        <li key={s.id}>
          <button
            type="button"
            className="flex w-full items-center gap-3 px-2 py-1.5 text-left"
            onClick={() => {
              props.onChoose(s.id)
              props.onTab('result')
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

  const content: Record<ConsoleTab, ReactNode> = {
    testcase: props.testcase,
    result: !signedIn ? (
      <p className={soft}>Sign in to submit and track verdicts.</p>
    ) : (
      <SubmissionResult submission={props.shown} running={props.awaiting} />
    ),
    submissions: list,
    ai: props.coach,
  }
  const tabs: [ConsoleTab, ReactNode][] = [
    ['testcase', 'Testcase'],
    ...(hasTests
      ? ([
          [
            'result',
            <Fragment key="r">
              Result{props.judging ? <span className="ml-1 text-[var(--blue)]">•</span> : null}
            </Fragment>,
          ],
        ] as [ConsoleTab, ReactNode][])
      : []),
    ['submissions', `Submissions${signedIn ? ` (${submissions.length})` : ''}`],
    ['ai', 'AI Help'],
  ]
  const shownTab = props.tab === 'result' && !hasTests ? 'testcase' : props.tab

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="runner-console">
      <TabStrip label="Console" tabs={tabs} selected={shownTab} onSelect={props.onTab} />
      <div className="min-h-0 flex-1 overflow-auto">{props.toolchainMissing ? notice : content[shownTab]}</div>
    </div>
  )
}

const notice = (
  <div className="m-4 rounded-lg border border-[#f97316] p-3 text-sm" role="alert" data-testid="toolchain-notice">
    No local toolchain found for this language. Install it (e.g. g++, python, node) and check{' '}
    <strong>Toolchains</strong> in the sidebar to verify it&apos;s detected.
  </div>
)
