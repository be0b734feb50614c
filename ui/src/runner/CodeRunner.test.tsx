import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider, type SessionUser } from '@/core/session'
import { ThemeProvider } from '@/core/ThemeContext'
import { bridge } from '@/test/bridge'
import type { CaseResult, ExecResult } from './commands'
import { CodeRunner, type CodeRunnerProps } from './CodeRunner'
import { resetLanguageAvailability } from './languages'
import { resetSubmissionStore, type Submission } from './submissions/store'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const ada: SessionUser = { uid: 'u1', getIdToken: async () => 't' }
const question = {
  slug: 'echo',
  title: 'Echo',
  visibleTests: [
    { stdin: '1', expected: '1' },
    { stdin: '2', expected: '2' },
  ],
  hiddenTests: [{ stdin: '3', expected: '3', hidden: true }],
  hiddenInSidecar: 0,
  timeLimitMs: 1000,
  memoryLimitMb: 256,
}

// the editor measures text, which the test DOM cannot
Range.prototype.getClientRects = () => [] as unknown as DOMRectList
Range.prototype.getBoundingClientRect = () => new DOMRect()

let meta: Map<string, string>
const caseResult = (index: number, verdict: CaseResult['verdict'], stdout = '', hidden = false): CaseResult => ({
  index,
  verdict,
  stdout,
  timeMs: 12,
  memoryMb: 3.25,
  hidden,
})

function mount(props: Partial<CodeRunnerProps> = {}, user: SessionUser | null = ada) {
  return render(
    <ThemeProvider>
      <SessionProvider user={user}>
        <CodeRunner
          question={question}
          visibleTests={question.visibleTests}
          hiddenTests={question.hiddenTests}
          {...props}
        />
      </SessionProvider>
    </ThemeProvider>,
  )
}

const submissions = () => JSON.parse(meta.get('subs:u1') ?? '[]') as Submission[]

beforeEach(() => {
  bridge.reset()
  resetLanguageAvailability()
  resetSubmissionStore()
  localStorage.clear()
  meta = new Map()
  bridge.on('db_get_meta', ({ key }) => meta.get(String(key)) ?? null)
  bridge.on('db_set_meta', ({ key, value }) => void meta.set(String(key), String(value)))
  bridge.on('db_get_file', () => null)
})
afterEach(() => vi.restoreAllMocks())

describe('running cases', () => {
  it.each([
    ['printed the expected text, then timed out', 'Failed', caseResult(0, 'tle', '1')],
    ['printed the expected text and exited', 'Passed', caseResult(0, 'wrong_answer', '1\n')],
    ['printed something else', 'Failed', caseResult(0, 'wrong_answer', '7')],
  ])('a case that %s shows %s', async (_, status, result) => {
    bridge.on('exec_run_cases', () => ({ verdict: result.verdict, compileOutput: '', cases: [result] }))
    mount()
    fireEvent.click(screen.getByRole('button', { name: 'Run case 1' }))
    expect(await screen.findByTestId('case-status')).toHaveTextContent(status)
    expect(screen.getByTestId('case-time')).toHaveTextContent('12 ms')
    expect(screen.getByTestId('case-memory')).toHaveTextContent('3.3 MB')
  })

  it.each([
    [3, '3.0 MB'],
    [0.015625, '0.0 MB'],
    [123.456789, '123.5 MB'],
  ])('shows a memory of %d as %j', async (memoryMb, text) => {
    bridge.on('exec_run_cases', () => ({
      verdict: 'wrong_answer',
      compileOutput: '',
      cases: [{ ...caseResult(0, 'wrong_answer', '1'), memoryMb }],
    }))
    mount()
    fireEvent.click(screen.getByRole('button', { name: 'Run case 1' }))
    expect(await screen.findByTestId('case-memory')).toHaveTextContent(text)
  })

  it('Run All shows no verdict of the old code on a case not yet re-run', async () => {
    let hold: Promise<void> | null = null
    bridge.on('exec_run_cases', async ({ cases }) => {
      if (hold) await hold
      const [c] = cases as { stdin: string }[]
      return { verdict: 'wrong_answer', compileOutput: '', cases: [caseResult(0, 'wrong_answer', c.stdin)] }
    })
    mount()
    fireEvent.click(screen.getByRole('button', { name: 'Run All' }))
    fireEvent.click(screen.getByText('Case 2'))
    expect(await screen.findByTestId('case-status')).toHaveTextContent('Passed')

    await waitFor(() => expect(screen.getByRole('button', { name: 'Run All' })).toBeEnabled())
    let release!: () => void
    hold = new Promise((r) => (release = r))
    fireEvent.click(screen.getByRole('button', { name: 'Run All' }))
    expect(
      await screen.findByText('Run this case to see input, expected output, your output, and status.'),
    ).toBeInTheDocument()
    expect(screen.queryByTestId('case-status')).toBeNull()
    await act(async () => release())
    expect(await screen.findByTestId('case-status')).toHaveTextContent('Passed')
  })

  it('a custom case without expected text that exits normally "Ran successfully"', async () => {
    bridge.on('exec_run_cases', () => ({
      verdict: 'wrong_answer',
      compileOutput: '',
      cases: [caseResult(0, 'wrong_answer', 'hi')],
    }))
    mount({ visibleTests: [], hiddenTests: [] })
    expect(screen.getByText('No test cases yet. Add a custom one to try your code.')).toBeInTheDocument()
    fireEvent.click(screen.getByText('Add case'))
    fireEvent.click(screen.getByRole('button', { name: 'Run case 1' }))
    expect(await screen.findByTestId('case-status')).toHaveTextContent('Ran successfully')
    expect(JSON.parse(localStorage.getItem('quarn.cases.dsa.echo')!)).toEqual([{ stdin: '', expected: '' }])
  })

  it('keeps 64 KiB of a huge output but judges the whole of it', async () => {
    const huge = '1'.padEnd(70_000, ' ')
    bridge.on('exec_run_cases', () => ({
      verdict: 'wrong_answer',
      compileOutput: '',
      cases: [caseResult(0, 'wrong_answer', huge)],
    }))
    mount()
    fireEvent.click(screen.getByRole('button', { name: 'Run case 1' }))
    expect(await screen.findByTestId('case-status')).toHaveTextContent('Passed')
    expect(screen.getByText(/… output cut at 64 KiB/)).toBeInTheDocument()
  })

  it('Ctrl+Enter runs every case; a missing toolchain stops after the first', async () => {
    bridge.on('exec_run_cases', () => {
      throw 'toolchain not found: g++'
    })
    mount()
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true })
    expect(await screen.findByTestId('toolchain-notice')).toHaveTextContent(
      'No local toolchain found for this language.',
    )
    expect(bridge.calls('exec_run_cases')).toHaveLength(1)
  })

  it.each([
    ['Ctrl+Enter', { ctrlKey: true }, 2],
    ['Cmd+Enter', { metaKey: true }, 2],
    ['Ctrl+Alt+Enter', { ctrlKey: true, altKey: true }, 0],
  ])('%s typed in the editor is the runner’s, not a new line', async (_, mods, calls) => {
    bridge.on('exec_run_cases', () => ({ verdict: 'ok', compileOutput: '', cases: [caseResult(0, 'ok', '1')] }))
    mount()
    const content = document.querySelector('.cm-content') as HTMLElement
    const heard = vi.fn()
    content.addEventListener('keydown', heard)
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...mods })
    await act(async () => void content.dispatchEvent(event))
    await waitFor(() => expect(bridge.calls('exec_run_cases')).toHaveLength(calls))
    // the editor never hears a chord the runner took
    expect(heard).toHaveBeenCalledTimes(calls > 0 ? 0 : 1)
    expect(event.defaultPrevented).toBe(calls > 0)
  })

  it('remembers the user’s cases for the next visit and forgets them once all are gone', () => {
    const first = mount()
    fireEvent.click(screen.getByText('Add case'))
    fireEvent.change(screen.getByLabelText('Input of this case'), { target: { value: '40 2' } })
    fireEvent.click(screen.getByText('Add case'))
    first.unmount()

    mount()
    fireEvent.click(screen.getByText('Case 3'))
    expect(screen.getByLabelText('Input of this case')).toHaveValue('40 2')
    fireEvent.click(screen.getByText('Clear custom'))
    expect(screen.queryByText('Case 3')).toBeNull()
    expect(localStorage.getItem('quarn.cases.dsa.echo')).toBeNull()
  })

  it('starts in cpp17 with every option disabled when no listed language is available', () => {
    mount({ languages: ['go', 'rust'] })
    const picker = screen.getByRole('combobox', { name: 'Language' }) as HTMLSelectElement
    expect(picker.value).toBe('cpp17')
    expect([...picker.options].filter((o) => ['go', 'rust'].includes(o.value)).every((o) => o.disabled)).toBe(true)
    expect(screen.getByTestId('languages-info')).toHaveAttribute(
      'title',
      "Greyed-out languages in the picker aren't supported by the local runner yet.",
    )
  })
})

describe('submitting', () => {
  it('without sign-in asks to sign in and stores nothing', async () => {
    mount({}, null)
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true, shiftKey: true })
    expect(await screen.findByText('Sign in to submit and track verdicts.')).toBeInTheDocument()
    expect(bridge.calls('exec_run_cases')).toHaveLength(0)
  })

  it('judges from the answer when an event of a failing case was lost', async () => {
    const onSolved = vi.fn()
    const answer: ExecResult = {
      verdict: 'wrong_answer',
      compileOutput: '',
      cases: [caseResult(0, 'ok', '1'), caseResult(1, 'ok', '2'), caseResult(2, 'wrong_answer', 'secret', true)],
    }
    bridge.on('exec_run_cases', async ({ runId }) => {
      // only the two passing cases make it to the page
      bridge.emit(`exec-case:${String(runId)}`, answer.cases[0])
      bridge.emit(`exec-case:${String(runId)}`, answer.cases[1])
      return answer
    })
    mount({ onSolved })
    fireEvent.click(screen.getByRole('button', { name: /Submit/ }))
    expect(await screen.findByTestId('verdict')).toHaveTextContent('Wrong Answer')
    expect(screen.getByTestId('passed-count')).toHaveTextContent('2/3 passed')
    expect(onSolved).not.toHaveBeenCalled()
    const stored = submissions()[0]
    expect(stored).toMatchObject({ status: 'Finished', verdict: 'Wrong Answer', passed: 2, total: 3 })
    expect(stored.cases[2]).toEqual({
      index: 2,
      pass: false,
      hidden: true,
      verdict: 'wrong_answer',
      timeMs: 12,
      memoryMb: 3.25,
    })
    expect(stored.cases[0]).toMatchObject({ stdin: '1', expected: '1', got: '1' })
  })

  it('shows the judging progress over every case to judge', async () => {
    let finish!: (r: ExecResult) => void
    bridge.on('exec_run_cases', ({ runId }) => {
      setTimeout(() => bridge.emit(`exec-case:${String(runId)}`, caseResult(0, 'ok', '1')), 0)
      return new Promise<ExecResult>((r) => (finish = r))
    })
    mount({ question: { ...question, hiddenInSidecar: 1 } })
    fireEvent.click(screen.getByRole('button', { name: /Submit/ }))
    expect(await screen.findByText('Judging… 1/4')).toBeInTheDocument()
    expect(screen.getByRole('tab', { name: /Result/ })).toHaveTextContent('Result•')
    await act(async () =>
      finish({
        verdict: 'ok',
        compileOutput: '',
        cases: [0, 1, 2, 3].map((i) => caseResult(i, 'ok', String(i + 1), i > 1)),
      }),
    )
    expect(await screen.findByTestId('verdict')).toHaveTextContent('Accepted')
    expect(screen.getByTestId('passed-count')).toHaveTextContent('4/4 passed')
  })

  it('a compile error stores "Compilation Error" with the compiler output and no cases', async () => {
    bridge.on('exec_run_cases', () => ({ verdict: 'compile_error', compileOutput: 'main.cpp:1: error', cases: [] }))
    mount()
    fireEvent.click(screen.getByRole('button', { name: /Submit/ }))
    expect(await screen.findByTestId('verdict')).toHaveTextContent('Compilation Error')
    expect(screen.getByText('main.cpp:1: error')).toBeInTheDocument()
    expect(submissions()[0]).toMatchObject({
      verdict: 'Compilation Error',
      cases: [],
      compileOutput: 'main.cpp:1: error',
    })
    // nothing ran, so there is no failing case to think about or reveal
    expect(screen.queryByTestId('failed-box')).toBeNull()
    expect(screen.queryByText('Reveal failed test case')).toBeNull()
  })

  it('an accepted submission calls onSolved, reveals nothing and lists under Submissions', async () => {
    const onSolved = vi.fn()
    bridge.on('exec_run_cases', () => ({
      verdict: 'ok',
      compileOutput: '',
      cases: [caseResult(0, 'ok', '1'), caseResult(1, 'ok', '2'), caseResult(2, 'ok', '3', true)],
    }))
    mount({ onSolved })
    fireEvent.click(screen.getByRole('button', { name: /Submit/ }))
    expect(await screen.findByTestId('verdict')).toHaveTextContent('Accepted')
    expect(onSolved).toHaveBeenCalledTimes(1)
    expect(screen.queryByText('Reveal failed test case')).toBeNull()
    fireEvent.click(screen.getByRole('tab', { name: /Submissions/ }))
    expect(within(screen.getByTestId('runner-submissions')).getByText('Accepted')).toBeInTheDocument()
  })

  it('reveals a hidden failing case without its input', async () => {
    bridge.on('exec_run_cases', () => ({
      verdict: 'wrong_answer',
      compileOutput: '',
      cases: [caseResult(0, 'ok', '1'), caseResult(1, 'ok', '2'), caseResult(2, 'wrong_answer', 'leak', true)],
    }))
    mount()
    fireEvent.click(screen.getByRole('button', { name: /Submit/ }))
    fireEvent.click(await screen.findByText('Reveal failed test case'))
    expect(screen.getByTestId('revealed')).toHaveTextContent(
      'Failing on a hidden test case (#3) — its inputs are kept secret.',
    )
    expect(screen.queryByText('leak')).toBeNull()
  })
})

describe('drafts', () => {
  it('keeps one draft per language across a switch', async () => {
    meta.set('draft:u1:dsa:echo', JSON.stringify({ python: 'print(input())' }))
    mount()
    await waitFor(() => expect(bridge.calls('db_get_meta').some((c) => c.key === 'draft:u1:dsa:echo')).toBe(true))
    const picker = screen.getByRole('combobox', { name: 'Language' })
    await act(async () => fireEvent.change(picker, { target: { value: 'python' } }))
    expect(screen.getByTestId('code-editor')).toHaveTextContent('print(input())')
    expect(localStorage.getItem('quarn.runner.language')).toBe('python')
  })
})
