import { act, fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter, Route, Routes } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

// Stand-ins for the answer panels, the monitor and the gate: each panel records the props it was
// given and answers `submit` from `panelSubmit`.
const panel = vi.hoisted(() => ({
  props: null as null | import('./panelTypes').PanelProps,
  submit: null as null | ((props: import('./panelTypes').PanelProps) => Promise<unknown> | null),
  submits: [] as string[],
}))

type Props = import('./panelTypes').PanelProps
type Handle = import('./panelTypes').PanelHandle
const makePanel = vi.hoisted(
  () => (React: typeof import('react')) =>
    React.forwardRef<Handle, Props>(function StandInPanel(props, ref) {
      panel.props = props
      React.useImperativeHandle(ref, () => ({
        kind: 'judge' as const,
        slug: props.question.slug,
        hasContent: () => false,
        submit: () => {
          panel.submits.push(props.question.slug)
          return panel.submit ? panel.submit(props) : null
        },
      }))
      return React.createElement('p', { 'data-testid': 'panel' }, `panel ${props.question.slug}`)
    }),
)

vi.mock('./CodingPanel', async () => ({ CodingPanel: makePanel(await import('react')) }))
vi.mock('./ConceptPanel', async () => ({ ConceptPanel: makePanel(await import('react')) }))
vi.mock('./SqlPanel', async () => ({ SqlPanel: makePanel(await import('react')) }))
vi.mock('./CfPanel', async () => ({ CfPanel: makePanel(await import('react')) }))
vi.mock('./LeetCodeExamPanel', async () => ({ LeetCodeExamPanel: makePanel(await import('react')) }))

const monitor = vi.hoisted(() => ({
  active: [] as boolean[],
  quiesce: null as null | (() => Promise<void>),
  resume: null as null | (() => void),
  onEvent: null as null | ((event: { type: string; t: number; warn?: string | null }) => void),
}))

vi.mock('./useIntegrityMonitor', async () => {
  const { ZERO_COUNTS } = await import('./monitorRules')
  return {
    useIntegrityMonitor: (options: { active: boolean; onEvent: typeof monitor.onEvent }) => {
      if (monitor.active[monitor.active.length - 1] !== options.active) monitor.active.push(options.active)
      monitor.onEvent = options.onEvent
      return {
        counts: { ...ZERO_COUNTS },
        risk: { score: 0, level: 'low' },
        report: () => undefined,
        quiesce: () => monitor.quiesce!(),
        resume: () => monitor.resume!(),
      }
    },
  }
})

vi.mock('./ExamGate', () => ({
  ExamGate: ({ onStart }: { onStart(): void }) => (
    <button type="button" onClick={onStart}>
      Start assessment
    </button>
  ),
}))

vi.mock('@/sites', async (original) => ({
  ...(await original<typeof import('@/sites')>()),
  playBeep: vi.fn(),
  playAlarm: vi.fn(),
}))

import { bridge } from '@/test/bridge'
import { playAlarm, playBeep, setMuted } from '@/sites'
import { starterComment } from '@/runner'
import { buildAttempt, type AttemptDoc, type TemplateTiming } from '@/assessments/attemptModel'
import { TAKEN_OVER_MESSAGE } from '@/assessments/useOAAttempt'
import { integrityLogEvent } from '@/core/lib/db'
import OAExamPage from './OAExamPage'

const MIN = 60_000
const T0 = Date.UTC(2026, 0, 5, 9, 0, 0)
const store = new Map<string, string>()
const stored = (id = 'a1') => JSON.parse(store.get(id) ?? 'null') as AttemptDoc
const calls: string[] = []

const doc = (title: string, extra = '') => `---\ntitle: ${title}\ndifficulty: Easy\n---\n${title} statement.\n${extra}`
const tests = (...cases: string[]) =>
  `<!-- TESTS -->\n\`\`\`json\n${JSON.stringify({ cases: cases.map((c) => ({ input: c, output: c })) })}\n\`\`\`\n`

function seed(
  questions: { slug: string; section: string }[],
  timing: TemplateTiming,
  change: (d: AttemptDoc) => AttemptDoc = (d) => d,
) {
  const built = buildAttempt(
    { title: 'Mock OA', durationMins: 60, questions: questions.map((q) => ({ ...q, title: q.slug })), timing },
    'a1',
    'other-window',
    T0 - MIN,
  )
  store.set('a1', JSON.stringify(change({ ...built, id: 'a1', startedAtMs: T0 })))
}

function open() {
  render(
    <MemoryRouter initialEntries={['/oa/a1']}>
      <Routes>
        <Route path="/oa/:attemptId" element={<OAExamPage />} />
        <Route path="/oa/:attemptId/result" element={<p>result page</p>} />
      </Routes>
    </MemoryRouter>,
  )
  return advance(0)
}

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })

const click = (name: string | RegExp) =>
  act(async () => {
    fireEvent.click(screen.getByRole('button', { name }))
    await vi.advanceTimersByTimeAsync(0)
  })

const shown = () => panel.props?.question.slug
/** The monitor's active flag from the exam's start (it is inactive while the attempt loads). */
const sinceStart = () => monitor.active.slice(monitor.active.indexOf(true))

beforeEach(() => {
  vi.useFakeTimers({ now: T0 + 1_000 })
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  vi.mocked(playBeep).mockClear()
  vi.mocked(playAlarm).mockClear()
  bridge.reset()
  store.clear()
  localStorage.clear()
  calls.length = 0
  Object.assign(panel, { props: null, submit: null, submits: [] })
  Object.assign(monitor, { active: [], quiesce: async () => undefined, resume: vi.fn(), onEvent: null })
  const bodies: Record<string, string> = {}
  bridge.on('db_get_oa_attempt', ({ id }) => store.get(id as string) ?? null)
  bridge.on('db_save_oa_attempt', ({ id, payload }) => {
    calls.push(`save:${(JSON.parse(payload as string) as AttemptDoc).status}`)
    store.set(id as string, payload as string)
    return null
  })
  bridge.on('db_get_question', ({ slug }) => ({
    slug,
    section: 'dsa',
    frontmatter: '',
    body: bodies[slug as string] ?? doc(slug as string, tests('1', '2')),
    bodyHash: '',
    buildId: '',
  }))
  bridge.on('integrity_heads', () => {
    calls.push('heads')
    return [{ sessionId: 's1', headSeq: 4, headHash: 'h4' }]
  })
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const twoDsa = [
  { slug: 'q1', section: 'dsa' },
  { slug: 'q2', section: 'dsa' },
]

// dsa, then cs, each section closing behind the candidate; the attempt has moved on to c1 in cs
const ONE_WAY_SECTIONS: TemplateTiming = {
  mode: 'section',
  sectionMins: { dsa: 20, cs: 20 },
  sectionOrder: ['dsa', 'cs'],
  sectionNav: 'one-way',
  questionNav: 'free',
}
const inSecondSection = (d: AttemptDoc): AttemptDoc => ({ ...d, currentSlug: 'c1', completedSections: ['dsa'] })

describe('advancing through the exam', () => {
  it('the last submit of a question-timed exam ends it as submitted', async () => {
    seed(twoDsa, { mode: 'question', perQuestionMins: 10 })
    await open()
    expect(shown()).toBe('q1')
    await act(async () => panel.props!.onSubmitted('q1'))
    await advance(0)
    expect(shown()).toBe('q2')
    await act(async () => panel.props!.onSubmitted('q2'))
    await advance(1_000)
    expect(screen.getByText('result page')).toBeInTheDocument()
    expect(stored().status).toBe('submitted')
    expect(stored().perProblem.q1).toMatchObject({ submitted: true, answered: true })
  })

  it('an expired question budget submits the code and opens the next question, forfeiting nothing', async () => {
    seed(twoDsa, { mode: 'question', perQuestionMins: 1 })
    panel.submit = () => Promise.resolve()
    await open()
    await advance(61_000)
    expect(panel.submits).toEqual(['q1'])
    expect(shown()).toBe('q2')
    await advance(10_000)
    expect(stored().forfeitedMs).toBe(0)
    expect(stored().perProblem.q1.submitted).toBe(true)
  })

  it('"Next Section →" on the last section ends the exam', async () => {
    seed(
      [
        { slug: 'q1', section: 'dsa' },
        { slug: 'c1', section: 'cs' },
      ],
      ONE_WAY_SECTIONS,
      inSecondSection,
    )
    await open()
    await click('Next Section →')
    expect(screen.getByRole('dialog', { name: 'Move on to the end of the OA?' })).toBeInTheDocument()
    await click('Move to next section')
    await advance(1_000)
    expect(screen.getByText('result page')).toBeInTheDocument()
    expect(stored()).toMatchObject({ status: 'submitted', completedSections: ['dsa', 'cs'] })
  })

  it('one-way sections ignore a click on an earlier section', async () => {
    seed(
      [
        { slug: 'q1', section: 'dsa' },
        { slug: 'c1', section: 'cs' },
        { slug: 'c2', section: 'cs' },
      ],
      ONE_WAY_SECTIONS,
      inSecondSection,
    )
    await open()
    const earlier = screen.getByRole('button', { name: 'Question 1' })
    expect(earlier).toBeDisabled()
    await act(async () => earlier.click())
    expect(shown()).toBe('c1')
    await click('Question 3')
    expect(shown()).toBe('c2')
  })
})

describe('time warnings', () => {
  it.each([
    ['sound once per unit', false, 3, 1],
    ['stay silent while muted', true, 0, 0],
  ])('beeps and the alarm %s', async (_name, muted, beeps, alarms) => {
    setMuted(muted)
    seed(twoDsa, { mode: 'question', perQuestionMins: 6 })
    panel.submit = () => null
    await open()
    // the first question's budget runs out; the second starts with six fresh minutes
    await advance(6 * MIN + 2_000)
    expect([vi.mocked(playBeep).mock.calls.length, vi.mocked(playAlarm).mock.calls.length]).toEqual([beeps, alarms])
    expect(shown()).toBe('q2')
    await advance(2 * MIN)
    expect(vi.mocked(playBeep).mock.calls.length).toBe(muted ? 0 : 4)
  })
})

describe('ending', () => {
  it('judges edited unsubmitted code and leaves starter code alone', async () => {
    seed(twoDsa, { mode: 'overall' }, (d) => ({
      ...d,
      perProblem: {
        q1: { language: 'python', code: { python: 'print(input())' } },
        q2: { language: 'python', code: { python: starterComment('python') } },
      },
    }))
    const runs: unknown[] = []
    bridge.on('exec_run_cases', (args) => {
      runs.push(args.source)
      return {
        verdict: 'ok',
        compileOutput: '',
        cases: [
          { verdict: 'ok', stdout: '1' },
          { verdict: 'ok', stdout: '2' },
        ],
      }
    })
    await open()
    await click('End OA')
    await click('Submit & End OA')
    await advance(1_000)
    expect(runs).toEqual(['print(input())'])
    expect(stored().perProblem.q1).toMatchObject({ solved: true, bestPassed: 2, bestTotal: 2, answered: true })
    expect(stored().perProblem.q2.bestTotal).toBeUndefined()
    expect(screen.getByText('result page')).toBeInTheDocument()
  })

  it('waits for a grading still in progress before collecting and sealing', async () => {
    seed(twoDsa, { mode: 'overall' })
    await open()
    let finish!: () => void
    act(() => panel.props!.trackGrading(new Promise<void>((resolve) => (finish = resolve))))
    await click('End OA')
    await click('Submit & End OA')
    await advance(5_000)
    expect(screen.getByText('Finalizing your OA — collecting and grading your answers…')).toBeInTheDocument()
    expect(calls).not.toContain('heads')
    await act(async () => finish())
    await advance(1_000)
    expect(calls.slice(-2)).toEqual(['heads', 'save:submitted'])
  })

  it('awaits a held-back log call before reading the heads, and logs nothing between heads and seal', async () => {
    seed(twoDsa, { mode: 'overall' })
    let release!: () => void
    bridge.on('integrity_log_event', () => {
      calls.push('log requested')
      return new Promise(
        (resolve) =>
          (release = () => {
            calls.push('log done')
            resolve({ seq: 5, hash: 'h5' })
          }),
      )
    })
    await open()
    const inFlight = integrityLogEvent('s1', { type: 'copy', t: T0, severity: 'low', confidence: 1, detail: {} })
    monitor.quiesce = async () => {
      calls.push('quiesce')
      await inFlight
    }
    await click('End OA')
    await click('Submit & End OA')
    await advance(2_000)
    expect(calls.filter((c) => !c.startsWith('save:in-progress'))).toEqual(['log requested', 'quiesce'])
    await act(async () => release())
    await advance(1_000)
    expect(calls.filter((c) => !c.startsWith('save:in-progress'))).toEqual([
      'log requested',
      'quiesce',
      'log done',
      'heads',
      'save:submitted',
    ])
    expect(stored().integrityAnchors).toEqual([{ sessionId: 's1', headSeq: 4, headHash: 'h4' }])
    // the monitor stayed in its session until the seal, and only then stopped
    expect(sinceStart()).toEqual([true, false])
  })

  it('a failed seal resumes the same session and shows the banner; the retry ends the exam', async () => {
    seed(twoDsa, { mode: 'overall' })
    await open()
    let failing = true
    bridge.on('db_save_oa_attempt', ({ id, payload }) => {
      const status = (JSON.parse(payload as string) as AttemptDoc).status
      if (failing && status !== 'in-progress') throw 'disk full'
      store.set(id as string, payload as string)
      return null
    })
    await click('End OA')
    await click('Submit & End OA')
    await advance(3_000)
    expect(
      screen.getByText('Ending the OA failed to save (disk full). Your answers are still safe — please retry.'),
    ).toBeInTheDocument()
    expect(monitor.resume).toHaveBeenCalledTimes(1)
    expect(sinceStart()).toEqual([true])
    expect(stored().status).toBe('in-progress')
    failing = false
    await click('Retry End OA')
    await advance(1_000)
    expect(screen.getByText('result page')).toBeInTheDocument()
    expect(stored().status).toBe('submitted')
  })

  it.each([
    [
      'refused by another window shows its text and no retry',
      (d: AttemptDoc) => ({ ...d, sessionNonce: 'the-other-window' }),
      false,
    ],
    ['found already sealed goes to the result page', (d: AttemptDoc) => ({ ...d, status: 'expired' as const }), true],
  ])('a seal %s', async (_name, elsewhere, toResult) => {
    seed(twoDsa, { mode: 'overall' })
    await open()
    await click('End OA')
    // another instance changes the stored attempt just before the seal reads it
    bridge.on('integrity_heads', () => {
      store.set('a1', JSON.stringify(elsewhere(stored())))
      return []
    })
    await click('Submit & End OA')
    await advance(2_000)
    if (toResult) {
      expect(screen.getByText('result page')).toBeInTheDocument()
      expect(stored().status).toBe('expired')
    } else {
      expect(screen.getByRole('alert')).toHaveTextContent(TAKEN_OVER_MESSAGE)
      expect(screen.queryByRole('button', { name: 'Retry End OA' })).toBeNull()
      expect(stored().status).toBe('in-progress')
    }
  })
})

describe('the header and the skip dialog', () => {
  const sectioned = (questionNav: 'free' | 'sequential'): TemplateTiming => ({
    mode: 'section',
    sectionMins: { cs: 20 },
    sectionOrder: ['cs'],
    sectionNav: 'free',
    questionNav,
  })
  const csPair = [
    { slug: 'c1', section: 'cs' },
    { slug: 'c2', section: 'cs' },
  ]

  it.each([
    ['overall: the time spent on the question', twoDsa, { mode: 'overall' } as TemplateTiming, ['00:03 this Q']],
    [
      'question-timed: its budget',
      twoDsa,
      { mode: 'question', perQuestionMins: 10 } as TemplateTiming,
      ['09:57 this Q'],
    ],
    ['sections: the section and the question', csPair, sectioned('free'), ['19:57 section', '01:57 this Q']],
  ])('clocks, %s', async (_name, questions, timing, chips) => {
    seed(questions, timing)
    await open()
    await advance(3_000)
    expect(screen.getAllByTestId('unit-chip').map((c) => c.textContent)).toEqual(chips)
  })

  it.each([
    [
      'a budgeted question loses its time',
      { mode: 'question', perQuestionMins: 10 } as TemplateTiming,
      ', and its remaining time is permanently lost (deducted from the main OA timer, not carried over).',
      true,
    ],
    [
      'a question without a budget',
      { ...sectioned('sequential'), sectionQuestionMins: { cs: 0 } } as TemplateTiming,
      "won't be able to come back.",
      false,
    ],
  ])('skipping: %s', async (_name, timing, ending, timed) => {
    seed(csPair, timing)
    panel.submit = () => Promise.resolve()
    await open()
    await click('Next Q →')
    const dialog = screen.getByRole('dialog', { name: 'Skip this question?' })
    expect(dialog).toHaveTextContent(`Questions are one-way — once you skip c1, you won't be able to come back`)
    expect(dialog.textContent).toContain(ending)
    expect(screen.queryByText('Left on this question') !== null).toBe(timed)
    await act(async () => fireEvent.keyDown(window, { key: 'Enter' }))
    await advance(0)
    expect(panel.submits).toEqual(['c1'])
    expect(shown()).toBe('c2')
  })
})

describe('the page', () => {
  it('sends an attempt that is no longer in progress to its result page', async () => {
    seed(twoDsa, { mode: 'overall' }, (d) => ({ ...d, status: 'submitted' }))
    await open()
    expect(screen.getByText('result page')).toBeInTheDocument()
  })

  it('shows a warning from the monitor for 3.5 s and counts the event', async () => {
    seed(twoDsa, { mode: 'overall' })
    await open()
    act(() => monitor.onEvent!({ type: 'tab_switch', t: T0 + 2_000, warn: 'Stay on the assessment.' }))
    expect(screen.getByRole('alert')).toHaveTextContent('Stay on the assessment.')
    await advance(3_600)
    expect(screen.queryByRole('alert')).toBeNull()
    await advance(1_000)
    expect(stored().antiCheat.tabSwitches).toBe(1)
  })

  it('falls back to the list entry when the full question cannot be read', async () => {
    seed(twoDsa, { mode: 'overall' })
    bridge.on('db_get_question', () => {
      throw 'Query returned no rows'
    })
    await open()
    expect(shown()).toBe('q1')
    expect(screen.getByText('No statement.')).toBeInTheDocument()
    expect(console.error).toHaveBeenCalledWith(
      '[OAExam] heavy question load failed for',
      'q1',
      'Query returned no rows',
    )
  })

  it('covers the panel while a dialog is open; Escape closes it', async () => {
    seed(twoDsa, { mode: 'overall' })
    await open()
    expect(panel.props!.covered).toBe(false)
    await click('End OA')
    expect(panel.props!.covered).toBe(true)
    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }))
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(panel.props!.covered).toBe(false)
  })
})
