import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import {
  defaultLanguage,
  languageGroup,
  languages,
  normalizeOutput,
  refreshLanguageAvailability,
  resetLanguageAvailability,
} from './languages'
import { clipOutput, effectiveLimits, limitsLabel, loadQuestionCases, runQuestionCases, runSingleCase } from './run'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const status = (available: string[]) =>
  Object.fromEntries(
    ['c', 'cpp', 'python', 'javascript', 'typescript', 'java', 'pypy3', 'go', 'rust', 'kotlin'].map((k) => [
      k,
      { available: available.includes(k), command: k, version: '1' },
    ]),
  )

beforeEach(() => {
  bridge.reset()
  resetLanguageAvailability()
})
afterEach(() => vi.restoreAllMocks())

describe('limits', () => {
  it.each([
    ['python', 1500, 256, 3000, 320],
    ['java', 1500, 256, 2250, 556],
    ['cpp17', 0, 0, 0, 0],
    ['zz', 1500, 256, 1500, 256],
    ['pypy3', null, null, 1300, 346],
  ])('%s at %s ms / %s MB runs with %s ms / %s MB', (language, t, m, time, memory) => {
    const l = effectiveLimits(t, m, language)
    expect([l.timeLimitMs, l.memoryLimitMb]).toEqual([time, memory])
  })

  it.each([
    [null, null, '1 second', '256 MB'],
    [2500, 512, '2.5 seconds', '512 MB'],
    [1000, 64, '1 second', '64 MB'],
  ])('labels %s ms / %s MB', (t, m, time, memory) => {
    expect(limitsLabel(t, m)).toEqual({ timeLabel: time, memoryLabel: memory })
  })
})

describe('language table', () => {
  it('holds the defaults until detection answers', () => {
    const on = Object.entries(languages)
      .filter(([, l]) => l.available)
      .map(([k]) => k)
    expect(on).toEqual(['cpp17', 'python', 'pypy3', 'java', 'javascript'])
  })

  it('a machine with only clang++ serves every C++ key but not C', async () => {
    bridge.on('detect_toolchains', () => status(['cpp']))
    await refreshLanguageAvailability()
    expect(['cpp', 'cpp17', 'cpp20', 'cpp23', 'c', 'python'].map((k) => languages[k].available)).toEqual([
      true,
      true,
      true,
      true,
      false,
      false,
    ])
  })

  it('a failed detection keeps the defaults and warns once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    bridge.on('detect_toolchains', () => {
      throw 'probe failed'
    })
    await refreshLanguageAvailability()
    expect(languages.python.available).toBe(true)
    expect(warn).toHaveBeenCalledTimes(1)
  })

  it.each([
    [{ languages: ['go', 'rust'] }, 'cpp17'],
    [{ languages: ['python', 'java'] }, 'python'],
    [{ languages: [] }, 'cpp17'],
  ])('defaultLanguage of %j is %s', (q, key) => expect(defaultLanguage(q)).toBe(key))

  it.each([
    ['zz', 'zz'],
    ['pypy3_64', 'Python'],
  ])('languageGroup(%s) is %s', (k, g) => expect(languageGroup(k)).toBe(g))

  it.each([
    ['a\u00a0\nb  \r\n\n', 'a\nb'],
    ['\n\nx\t\n', 'x'],
    [null, ''],
  ])('normalizeOutput(%j)', (input, out) => expect(normalizeOutput(input)).toBe(out))
})

const question = {
  section: 'dsa',
  slug: 'two-sum',
  visibleTests: [{ stdin: '1', expected: '1' }],
  hiddenTests: [{ input: '2', output: '2', hidden: true }],
  hiddenInSidecar: 1,
}
const bytes = (text: string) => [...new TextEncoder().encode(text)]

describe('loadQuestionCases', () => {
  it('appends the side file after the inline cases', async () => {
    bridge.on('db_get_file', () => bytes(JSON.stringify({ cases: [{ stdin: '3', expected: '3', hidden: true }] })))
    expect((await loadQuestionCases(question)).map((c) => c.stdin ?? c.input)).toEqual(['1', '2', '3'])
    expect(bridge.calls('db_get_file')).toEqual([{ path: 'content/dsa/two-sum.tests.json' }])
  })

  it.each([
    ['no side file', () => null],
    ['bad JSON', () => bytes('{nope')],
  ])('%s adds nothing', async (_, handler) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    bridge.on('db_get_file', handler)
    expect(await loadQuestionCases(question)).toHaveLength(2)
  })

  it('a failing file read fails the whole call', async () => {
    bridge.on('db_get_file', () => {
      throw 'disk gone'
    })
    await expect(loadQuestionCases(question)).rejects.toBe('disk gone')
  })
})

describe('runSingleCase', () => {
  it.each([
    [
      'any output',
      {
        verdict: 'wrong_answer',
        compileOutput: '',
        cases: [{ index: 0, verdict: 'wrong_answer', stdout: 'hi', timeMs: 3, memoryMb: 1, hidden: false }],
      },
      { verdict: 'ok', stdout: 'hi', timeMs: 3 },
    ],
    [
      'a crash',
      {
        verdict: 'runtime_error',
        compileOutput: '',
        cases: [{ index: 0, verdict: 'runtime_error', stdout: '', timeMs: 3, memoryMb: 1, hidden: false }],
      },
      { verdict: 'runtime_error', statusText: 'runtime error' },
    ],
    [
      'a compile error',
      { verdict: 'compile_error', compileOutput: 'x.cpp:1: error', cases: [] },
      { verdict: 'compile_error', compileOutput: 'x.cpp:1: error', timeMs: null, memoryMb: null },
    ],
  ])('%s', async (_, answer, expected) => {
    bridge.on('exec_run_cases', () => answer)
    expect(
      await runSingleCase({ language: 'python', source: 'print(1)', timeLimitMs: 1500, memoryLimitMb: 256 }),
    ).toMatchObject(expected)
    expect(bridge.calls('exec_run_cases')[0]).toMatchObject({
      timeLimitMs: 3000,
      memoryLimitMb: 320,
      cases: [{ stdin: '', expected: '', hidden: false }],
    })
  })
})

describe('runQuestionCases', () => {
  it('listens before it invokes and unlistens after an error', async () => {
    bridge.on('db_get_file', () => null)
    bridge.on('exec_run_cases', () => {
      expect(bridge.listening(`exec-case:${String(bridge.calls('exec_run_cases')[0].runId)}`)).toBe(1)
      throw 'boom'
    })
    await expect(runQuestionCases({ language: 'cpp17', source: '', question, onCase: () => undefined })).rejects.toBe(
      'boom',
    )
    expect(bridge.unlisten).toHaveBeenCalledTimes(1)
    expect(bridge.calls('exec_run_cases')[0].cases).toEqual([
      { stdin: '1', expected: '1', hidden: false },
      { stdin: '2', expected: '2', hidden: true },
    ])
  })

  it('sends only the case entries of a side file, skipping the rest', async () => {
    const entries = [null, 7, 'x', [], { stdin: 5 }, { expected: ['a'] }, { stdin: '3', expected: '3', hidden: true }]
    bridge.on('db_get_file', () => bytes(JSON.stringify({ cases: entries })))
    bridge.on('exec_run_cases', () => ({ verdict: 'ok', compileOutput: '', cases: [] }))
    await runQuestionCases({ language: 'cpp17', source: '', question })
    expect(bridge.calls('exec_run_cases')[0].cases).toEqual([
      { stdin: '1', expected: '1', hidden: false },
      { stdin: '2', expected: '2', hidden: true },
      { stdin: '3', expected: '3', hidden: true },
    ])
  })

  it('a question whose only cases sit in a missing side file has nothing to run', async () => {
    bridge.on('db_get_file', () => null)
    await expect(
      runQuestionCases({ language: 'cpp17', source: '', question: { slug: 'x', hiddenInSidecar: 2 } }),
    ).rejects.toThrow('This question has no test cases synced — nothing to run against.')
  })
})

it('keeps at most 64 KiB of an output', () => {
  const huge = 'x'.repeat(70_000)
  expect(clipOutput(huge)).toBe(`${'x'.repeat(65_536)}\n… output cut at 64 KiB`)
  expect(clipOutput('short')).toBe('short')
})
