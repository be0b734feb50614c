import { act, fireEvent, screen, within } from '@testing-library/react'
import { EditorView } from '@codemirror/view'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { languages, starterComment, type CaseResult, type ExecResult } from '@/runner'
import { CodingPanel } from './CodingPanel'
import { attemptSpies, mountPanel, question, type AttemptSpies } from './panelTestKit'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const SOURCE = 'print(input())\n'
const echo = question({
  slug: 'echo',
  visibleTests: [{ stdin: '1', expected: '1\n' }],
  hiddenTests: [{ stdin: '2', expected: '2', hidden: true }],
  timeLimitMs: 1500,
})

const caseResult = (index: number, verdict: CaseResult['verdict'], stdout = ''): CaseResult => ({
  index,
  verdict,
  stdout,
  timeMs: 5,
  memoryMb: 1,
  hidden: false,
})

const editorView = () => EditorView.findFromDOM(document.querySelector('.cm-editor') as HTMLElement)!
const editorText = () => editorView().state.doc.toString()
const type = (text: string) =>
  act(() => editorView().dispatch({ changes: { from: 0, to: editorView().state.doc.length, insert: text } }))

const original = Object.fromEntries(Object.entries(languages).map(([k, v]) => [k, v.available]))
let spies: AttemptSpies

beforeEach(() => {
  bridge.reset()
  localStorage.clear()
  bridge.on('db_get_file', () => null)
  spies = attemptSpies({ 'echo:python': SOURCE })
})
afterEach(() => {
  for (const [k, v] of Object.entries(original)) languages[k].available = v
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('languages and starting code', () => {
  it('offers only the available languages, grouped, and stores a change of language', () => {
    languages.go.available = false
    mountPanel(CodingPanel, question({ slug: 'echo', languages: ['go', 'python', 'cpp20', 'java'] }), spies)
    const picker = screen.getByRole('combobox', { name: 'Language' }) as HTMLSelectElement
    expect([...picker.querySelectorAll('optgroup')].map((g) => g.label)).toEqual(['Python', 'Java'])
    expect(picker.value).toBe('python')
    fireEvent.change(picker, { target: { value: 'java' } })
    expect(spies.setLanguage).toHaveBeenCalledWith('echo', 'java')
    expect(editorText()).toBe(starterComment('java'))
  })

  it.each([
    ['the stored draft', { 'q1:cpp20': 'int main(){}' }, { starter: { cpp: 'class S {}' } }, 'int main(){}'],
    ['the comment line without a function signature', {}, { starter: { cpp: 'class S {}' } }, starterComment('cpp20')],
    [
      'the shared C++ starter for a C++ key',
      {},
      { starter: { cpp: 'class S {}' }, functionSignature: 'int f()' },
      'class S {}',
    ],
  ])('starts from %s', (_, drafts, fields, shown) => {
    languages.cpp20.available = true
    mountPanel(CodingPanel, question({ languages: ['cpp20'], ...fields }), attemptSpies(drafts))
    expect(editorText()).toBe(shown)
  })
})

describe('drafts', () => {
  it('saves 400 ms after the last keystroke, and a pending save when the panel goes away', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const view = mountPanel(CodingPanel, echo, spies)
    type('a')
    act(() => vi.advanceTimersByTime(300))
    type('ab')
    act(() => vi.advanceTimersByTime(399))
    expect(spies.saveCode).not.toHaveBeenCalled()
    act(() => vi.advanceTimersByTime(1))
    expect(spies.saveCode.mock.calls).toEqual([['echo', 'python', 'ab']])
    type('abc')
    view.unmount()
    expect(spies.saveCode).toHaveBeenLastCalledWith('echo', 'python', 'abc')
  })

  it('puts the starter back on reset, and that is what is kept', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    mountPanel(CodingPanel, echo, spies)
    expect(editorText()).toBe(SOURCE)
    fireEvent.click(screen.getByRole('button', { name: 'Reset to starter code' }))
    expect(editorText()).toBe(starterComment('python'))
    act(() => vi.advanceTimersByTime(400))
    expect(spies.store.get('echo:python')).toBe(starterComment('python'))
  })

  it('writes a pending save before switching language, and nothing while locked', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const view = mountPanel(CodingPanel, question({ slug: 'echo', languages: ['python', 'java'] }), spies)
    type('x = 1')
    fireEvent.change(screen.getByRole('combobox', { name: 'Language' }), { target: { value: 'java' } })
    expect(spies.saveCode.mock.calls).toEqual([['echo', 'python', 'x = 1']])
    view.rerender({ locked: true })
    expect(screen.getByTestId('editor-locked')).toHaveTextContent('Editor locked')
    type('class A {}')
    act(() => vi.advanceTimersByTime(1000))
    expect(spies.saveCode).toHaveBeenCalledTimes(1)
  })
})

describe('running the shown samples', () => {
  it.each([
    ['right output, normal exit', 'Passed', caseResult(0, 'wrong_answer', '1'), '1\n', null],
    ['right output, then a time-out', 'Failed', caseResult(0, 'tle', '1'), '1\n', 'tle'],
    ['right output, then a crash', 'Failed', caseResult(0, 'runtime_error', '1'), '1\n', 'runtime error'],
    ['wrong output, normal exit', 'Failed', caseResult(0, 'wrong_answer', '2'), '1\n', null],
    ['no expected text', 'Ran', caseResult(0, 'wrong_answer', 'hello'), '', null],
  ])('%s → %s', async (_, mark, result, expected, status) => {
    bridge.on('exec_run_cases', () => ({ verdict: result.verdict, compileOutput: '', cases: [result] }))
    const q = question({ slug: 'echo', visibleTests: [{ input: '1', output: expected }] })
    mountPanel(CodingPanel, q, spies)
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true })
    const sample = await screen.findByTestId('sample-1')
    expect(await within(sample).findByText(mark)).toBeInTheDocument()
    if (status) expect(within(sample).getByTestId('sample-status')).toHaveTextContent(status)
    else expect(within(sample).queryByTestId('sample-status')).toBeNull()
    expect(spies.recordRun).toHaveBeenCalledWith('echo')
  })

  it('runs each sample with the question limits and shows what a failed call said', async () => {
    let calls = 0
    bridge.on('exec_run_cases', () => {
      calls += 1
      if (calls === 2) throw 'toolchain not found: python3'
      return { verdict: 'wrong_answer', compileOutput: '', cases: [caseResult(0, 'wrong_answer', '')] }
    })
    const q = question({
      slug: 'echo',
      timeLimitMs: 1500,
      visibleTests: [
        { stdin: '1', expected: '' },
        { stdin: '2', expected: '2' },
      ],
    })
    mountPanel(CodingPanel, q, spies)
    expect(screen.getByRole('tab', { name: 'Samples (2)' })).toHaveAttribute('aria-selected', 'true')
    expect(within(screen.getByTestId('sample-1')).getByTestId('sample-mark')).toHaveTextContent('—')
    fireEvent.click(screen.getByRole('button', { name: /Run/ }))
    const second = screen.getByTestId('sample-2')
    expect(await within(second).findByText('toolchain not found: python3')).toBeInTheDocument()
    expect(within(second).getByTestId('sample-mark')).toHaveTextContent('Failed')
    expect(within(screen.getByTestId('sample-1')).getByTestId('sample-output')).toHaveTextContent('(empty)')
    expect(bridge.calls('exec_run_cases').map((c) => (c.cases as { stdin: string }[])[0].stdin)).toEqual(['1', '2'])
    expect(bridge.calls('exec_run_cases')[0]).toMatchObject({ language: 'python', timeLimitMs: 3000 })
  })

  it('says so when the problem shows no samples', () => {
    mountPanel(
      CodingPanel,
      question({ slug: 'echo', hiddenTests: [{ stdin: '1', expected: '1', hidden: true }] }),
      spies,
    )
    expect(screen.getByText('No visible samples for this problem.')).toBeInTheDocument()
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true })
    expect(spies.recordRun).not.toHaveBeenCalled()
  })
})

describe('submitting', () => {
  it.each([
    ['code left at the starter comment', echo, { 'echo:python': starterComment('python') }, {}],
    ['blank code', echo, { 'echo:python': '  \n' }, {}],
    ['a question without any test cases', question({ slug: 'echo' }), { 'echo:python': SOURCE }, {}],
    ['a locked question', echo, { 'echo:python': SOURCE }, { locked: true }],
  ])('%s only switches to the submission tab', (_, q, drafts, extra) => {
    const own = attemptSpies(drafts)
    const view = mountPanel(CodingPanel, q, own, extra)
    let answer: Promise<unknown> | null = Promise.resolve()
    act(() => {
      answer = view.handle().submit()
    })
    expect(answer).toBeNull()
    expect(screen.getByRole('tab', { name: 'Submission' })).toHaveAttribute('aria-selected', 'true')
    expect(bridge.calls('exec_run_cases')).toHaveLength(0)
    expect(own.trackGrading).not.toHaveBeenCalled()
    expect(own.onSubmitted).not.toHaveBeenCalled()
  })

  it.each([
    ['ok', 'Accepted', ['ok', 'ok', 'ok']],
    ['wrong_answer', 'Wrong Answer', ['ok', 'wrong_answer', 'ok']],
  ] as const)('judges every case, side file included: %s → %s', async (overall, verdict, verdicts) => {
    const sidecar = new TextEncoder().encode(JSON.stringify({ cases: [{ input: '3', output: '3' }] }))
    bridge.on('db_get_file', ({ path }) => (path === 'content/dsa/echo.tests.json' ? [...sidecar] : null))
    let finish!: (r: ExecResult) => void
    bridge.on('exec_run_cases', () => new Promise<ExecResult>((r) => (finish = r)))
    const view = mountPanel(CodingPanel, { ...echo, hiddenInSidecar: 1 }, spies)
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true, shiftKey: true })
    expect(await screen.findByText('Judging on your machine…')).toBeInTheDocument()
    expect(spies.saveCode).toHaveBeenCalledWith('echo', 'python', SOURCE)
    const tracked = spies.trackGrading.mock.calls[0][0] as Promise<unknown>
    expect(view.handle().submit()).toBeNull()
    expect((bridge.calls('exec_run_cases')[0].cases as unknown[]).length).toBe(3)
    await act(async () => {
      finish({ verdict: overall, compileOutput: '', cases: verdicts.map((v, i) => caseResult(i, v)) })
      await tracked
    })
    expect(spies.recordResult).toHaveBeenCalledWith('echo', {
      verdict,
      passed: verdicts.filter((v) => v === 'ok').length,
      total: 3,
      timeMs: expect.any(Number),
    })
    expect(spies.recordSubmit).toHaveBeenCalledWith('echo', '')
    expect(spies.onSubmitted).toHaveBeenCalledWith('echo', { verdict })
    expect(screen.getByTestId('submission-tab')).toHaveTextContent(
      'Submitted. You can resubmit a newer version or move on. Scores and test results appear on your report once the OA ends.',
    )
  })

  it('leaves the shortcuts to a page dialog that covers the panel', () => {
    mountPanel(CodingPanel, echo, spies, { covered: true })
    fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true, shiftKey: true })
    fireEvent.keyDown(window, { key: 'Enter', metaKey: true })
    expect(bridge.calls('exec_run_cases')).toHaveLength(0)
    expect(screen.getByTestId('coding-panel')).toHaveAttribute('inert')
  })

  it('keeps a failure as the panel error, before and after a submission', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    let fail = true
    bridge.on('exec_run_cases', () => {
      if (fail) throw 'compile step crashed'
      return { verdict: 'ok', compileOutput: '', cases: [caseResult(0, 'ok'), caseResult(1, 'ok')] }
    })
    const view = mountPanel(CodingPanel, echo, spies)
    await act(async () => view.handle().submit())
    expect(logged).toHaveBeenCalledWith('[ExamRunner] submit failed:', 'compile step crashed')
    expect(screen.getByTestId('submission-tab')).toHaveTextContent(
      'Submit failed: compile step crashed. Your code is saved and will still be judged when the OA ends — but please try submitting again.',
    )
    expect(spies.recordResult).not.toHaveBeenCalled()
    fail = false
    await act(async () => view.handle().submit())
    fail = true
    await act(async () => view.handle().submit())
    expect(screen.getByTestId('submission-tab')).toHaveTextContent(
      'Submitted. You can resubmit a newer version or move on. (Last attempt hit an error: compile step crashed)',
    )
  })
})
