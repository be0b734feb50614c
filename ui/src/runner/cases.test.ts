import { describe, expect, it } from 'vitest'
import {
  addCase,
  allStarted,
  canClearCustom,
  caseEnded,
  caseStarted,
  caseTabColor,
  clearCustom,
  editCase,
  failedRun,
  initialCases,
  isBusy,
  judgeRun,
  parseStoredCases,
  removeCase,
  selectCase,
  statusOf,
  storedCasesText,
  type CaseRunResult,
  type CasesState,
  type CaseTransition,
} from './cases'
import type { SingleRun } from './run'

const shown = [
  { stdin: '1', expected: '1' },
  { input: '2', output: '2' },
]
const mine = (...texts: string[]) => parseStoredCases(JSON.stringify(texts.map((t) => ({ stdin: t, expected: t }))))
const start = (...custom: string[]) => initialCases(shown, mine(...custom))
const run = (s: CasesState, ...steps: CaseTransition[]) => steps.reduce((state, step) => step(state), s)
const ids = (s: CasesState) => s.cases.map((c) => c.id)

const result = (over: Partial<CaseRunResult> = {}): CaseRunResult => ({
  verdict: 'ok',
  stdout: '1',
  timeMs: 1,
  memoryMb: 1,
  pass: true,
  expected: '1',
  stdin: '1',
  ...over,
})

describe('case edits', () => {
  it.each<[string, CasesState, CaseTransition[], string[], string | null]>([
    ['the question cases come first, the first on screen', start('a'), [], ['s0', 's1', 'p0'], 's0'],
    [
      'removing the case on screen shows the first',
      start('a', 'b'),
      [selectCase('p1'), removeCase('p1')],
      ['s0', 's1', 'p0'],
      's0',
    ],
    [
      'removing another keeps the one on screen',
      start('a', 'b'),
      [selectCase('p1'), removeCase('p0')],
      ['s0', 's1', 'p1'],
      'p1',
    ],
    ['the question cases cannot be removed', start(), [selectCase('s1'), removeCase('s1')], ['s0', 's1'], 's1'],
    ['clearing keeps a question case on screen', start('a', 'b'), [selectCase('s1'), clearCustom], ['s0', 's1'], 's1'],
    [
      'clearing the one on screen shows the first',
      start('a', 'b'),
      [selectCase('p0'), clearCustom],
      ['s0', 's1'],
      's0',
    ],
    ['removing the only case leaves nothing on screen', initialCases([], mine('a')), [removeCase('p0')], [], null],
    ['an added case goes on screen', initialCases([], []), [addCase()], ['c0'], 'c0'],
    ['selecting a case that is gone changes nothing', start(), [selectCase('c9')], ['s0', 's1'], 's0'],
  ])('%s', (_, from, steps, wantIds, wantSelected) => {
    const s = run(from, ...steps)
    expect(ids(s)).toEqual(wantIds)
    expect(s.selected).toBe(wantSelected)
  })

  it('cases added one after another, even within one moment, never share an id', () => {
    const s = run(start('a'), addCase(), addCase(), removeCase('c0'))
    expect(ids(s)).toEqual(['s0', 's1', 'p0', 'c1'])
    // a removed case's number is not given out again either
    expect(ids(addCase()(s))).toEqual(['s0', 's1', 'p0', 'c1', 'c2'])
  })

  it('a duplicate copies the text and is the user’s own, editable case', () => {
    const s = run(start(), (st) => addCase(st.cases[1])(st), editCase('c0', 'stdin', '5'))
    expect(s.cases[2]).toEqual({ id: 'c0', stdin: '5', expected: '2', custom: true })
    expect(s.cases[1]).toEqual({ id: 's1', stdin: '2', expected: '2', custom: false })
  })

  it('an edit of a question case changes nothing', () => {
    expect(run(start(), editCase('s0', 'expected', 'x')).cases[0].expected).toBe('1')
  })

  it.each([
    [[], false],
    [['a'], false],
    [['a', 'b'], true],
  ])('with custom cases %j "Clear custom" is offered: %s', (custom, offered) => {
    expect(canClearCustom(start(...custom))).toBe(offered)
  })
})

describe('remembered cases', () => {
  it.each<[string, string | null, { stdin: string; expected: string }[]]>([
    ['nothing stored', null, []],
    ['unreadable text', '{not json', []],
    ['not a list', '{"stdin":"1"}', []],
    [
      'entries of the wrong shape',
      '[null, 7, {"stdin": 3, "expected": "x"}]',
      [
        { stdin: '', expected: '' },
        { stdin: '', expected: '' },
        { stdin: '', expected: 'x' },
      ],
    ],
  ])('%s reads as the cases it can', (_, text, want) => {
    const cases = parseStoredCases(text)
    expect(cases.map(({ stdin, expected }) => ({ stdin, expected }))).toEqual(want)
    expect(cases.every((c) => c.custom)).toBe(true)
  })

  it('only the user’s cases are kept, and none means the key is forgotten', () => {
    const s = run(start('a'), addCase())
    expect(JSON.parse(storedCasesText(s.cases)!)).toEqual([
      { stdin: 'a', expected: 'a' },
      { stdin: '', expected: '' },
    ])
    expect(storedCasesText(clearCustom(s).cases)).toBeNull()
  })
})

describe('results', () => {
  const exec = (over: Partial<SingleRun>): SingleRun => ({
    verdict: 'ok',
    stdout: '',
    compileOutput: '',
    timeMs: 3,
    memoryMb: 2,
    ...over,
  })
  const c = (expected: string) => ({ id: 'c0', stdin: 'in', expected, custom: true })

  it.each<[string, string, Partial<SingleRun>, boolean | null]>([
    ['the expected text, trailing space aside', '1 2\n', { stdout: '1 2  \n\n' }, true],
    ['the expected text before a time-out', '1', { verdict: 'tle', stdout: '1' }, false],
    ['another text', '1', { stdout: '2' }, false],
    ['anything, with no expected text', '  \n', { verdict: 'runtime_error', stdout: '2' }, null],
  ])('a run that printed %s passes: %s', (_, expected, over, pass) => {
    const r = judgeRun(c(expected), exec(over))
    expect(r.pass).toBe(pass)
    expect(r.expected).toBe(expected.trim())
  })

  it('a run that could not start is a failure only where there was something to expect', () => {
    expect(failedRun(c('1'), 'boom')).toMatchObject({ verdict: 'error', stderr: 'boom', pass: false })
    expect(failedRun(c(''), 'boom').pass).toBeNull()
  })

  it('Run All drops the old results; a run that could not start leaves the others', () => {
    const s = run(start(), caseStarted('s0'), caseEnded('s0', result()), caseStarted('s1'))
    expect(isBusy(s)).toBe(true)
    const ended = caseEnded('s1', null)(s)
    expect(isBusy(ended)).toBe(false)
    expect(Object.keys(ended.results)).toEqual(['s0'])
    expect(allStarted(ended).results).toEqual({})
  })

  it.each<[string, CaseRunResult | undefined, string | undefined, string | null]>([
    ['passed', result(), 'var(--green)', 'Passed'],
    ['failed', result({ pass: false, verdict: 'wrong_answer' }), 'var(--red)', 'Failed'],
    ['ran, nothing expected', result({ pass: null, expected: '' }), undefined, 'Ran successfully'],
    [
      'crashed, nothing expected',
      result({ pass: null, expected: '', verdict: 'runtime_error', statusText: 'Runtime Error' }),
      'var(--red)',
      'Runtime Error',
    ],
    [
      'failed to start, nothing expected',
      result({ pass: null, expected: '', verdict: 'error' }),
      'var(--red)',
      'Error',
    ],
    ['not run', undefined, undefined, null],
  ])('a case that %s', (_, r, color, status) => {
    expect(caseTabColor(r)).toBe(color)
    if (r) expect(statusOf(r)).toBe(status)
  })
})
