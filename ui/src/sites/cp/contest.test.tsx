import { act, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react'
import type { ReactNode } from 'react'
import { MemoryRouter, Route, Routes } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider } from '@/core/frameParts'
import { SessionProvider } from '@/core/session'
import { bridge } from '@/test/bridge'
import { plainFrameParts } from '@/test/plainFrame'
import { CF_VERIFY_FAILURES, expectFailureTold } from '@/test/cfVerifyFailures'
import { CP_TESTS, playAlarm } from '@/sites'
import type { CpAccount } from './account'
import { contestClock, formatClock, formatLimit, remainingColor, useTimeUpAlarm } from './clock'
import CpContestPage, { limitFromField } from './CpContestPage'
import CpPage from './CpPage'
import CpTestPage from './CpTestPage'
import { readableTone } from '@/core/tone'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
// The workspace is tested on its own; here only what the contest hands it matters.
const workspace = vi.hoisted(() => ({ props: null as Record<string, unknown> | null }))
vi.mock('@/sites', async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  playAlarm: vi.fn(),
  CpProblemWorkspace: (props: Record<string, unknown>) => {
    workspace.props = props
    return (
      <div data-testid="workspace">
        {props.headerLeft as ReactNode}
        {props.headerRight as ReactNode}
        <button type="button" onClick={props.onAttempt as () => void}>
          fake run
        </button>
      </div>
    )
  },
}))

const user = { uid: 'u1', getIdToken: async () => 't' }
const MIN = 60_000
const START = Date.UTC(2026, 11, 16, 8, 0, 0)

let stored: Record<string, unknown> | null
const account: CpAccount = { codeforcesHandle: 'alice', saveCodeforcesHandle: vi.fn(async () => undefined) }

function mount(path: string, who: typeof user | null = user) {
  return render(
    <SessionProvider user={who}>
      <FramePartsProvider parts={plainFrameParts}>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/cp" element={<CpPage />} />
            <Route path="/cp/:testId" element={<CpTestPage />} />
            <Route path="/cp/:testId/:contestId" element={<CpContestPage account={account} />} />
          </Routes>
        </MemoryRouter>
      </FramePartsProvider>
    </SessionProvider>,
  )
}

// meta writes go out a few promise steps after the change
const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve()
  })
const record = () => {
  const writes = bridge.calls('db_set_meta')
  return JSON.parse(String(writes[writes.length - 1].value)) as Record<string, Record<string, unknown>>
}

beforeEach(() => {
  bridge.reset()
  workspace.props = null
  vi.mocked(playAlarm).mockClear()
  vi.mocked(account.saveCodeforcesHandle).mockClear()
  stored = null
  bridge.on('db_get_meta', () => (stored === null ? null : JSON.stringify(stored)))
  bridge.on('db_set_meta', ({ value }) => {
    stored = JSON.parse(String(value))
    return null
  })
  vi.useFakeTimers({ now: START, toFake: ['Date', 'setInterval', 'clearInterval'] })
})
afterEach(() => {
  vi.useRealTimers()
  localStorage.clear()
})

describe('the contest clock', () => {
  it.each([
    [0, '00:00'],
    [-5000, '00:00'],
    [59_999, '00:59'],
    [30 * MIN, '30:00'],
    [150 * MIN + 9000, '02:30:09'],
  ])('%s ms reads %s', (ms, text) => {
    expect(formatClock(ms)).toBe(text)
  })

  it.each([
    [150, '2h 30m'],
    [120, '2h'],
    [45, '45m'],
  ])('a %s-minute limit reads %s', (mins, text) => {
    expect(formatLimit(mins)).toBe(text)
  })

  it.each([
    [30, 'var(--blue)'],
    [15, 'var(--blue)'],
    [14, readableTone('#eab308')],
    [7.5, readableTone('#eab308')],
    [7, readableTone('#f97316')],
    [3, readableTone('#f97316')],
    [2, 'var(--red)'],
  ])('with %s of 30 minutes left the time is %s', (left, color) => {
    expect(remainingColor(contestClock(30, START - (30 - left) * MIN, START), false)).toBe(color)
  })

  it('is green once submitted and red at time up', () => {
    expect(remainingColor(contestClock(30, START, START), true)).toBe('var(--green)')
    const up = contestClock(30, START - 30 * MIN, START)
    expect([up.up, remainingColor(up, false)]).toEqual([true, 'var(--red)'])
  })

  it.each([
    ['abc', 150],
    ['0', 150],
    ['', 150],
    ['2.5', 150],
    ['500', 300],
    [' 45 ', 45],
  ])('the limit field "%s" leaves %s', (text, mins) => {
    expect(limitFromField(text, 150)).toBe(mins)
  })
})

describe('the time-up alarm', () => {
  it('sounds once per start, again after a reset and a new start, never when muted', () => {
    const { rerender } = renderHook(({ up, done, at }) => useTimeUpAlarm(up, done, at), {
      initialProps: { up: false, done: false, at: START as number | null },
    })
    rerender({ up: true, done: false, at: START })
    rerender({ up: true, done: false, at: START })
    expect(playAlarm).toHaveBeenCalledTimes(1)
    rerender({ up: false, done: false, at: null }) // reset
    rerender({ up: true, done: false, at: START + 5 * MIN }) // started again, and up again
    expect(playAlarm).toHaveBeenCalledTimes(2)
    rerender({ up: true, done: true, at: START + 9 * MIN })
    expect(playAlarm).toHaveBeenCalledTimes(2)
    localStorage.setItem('quarn.cp.sound.muted', '1')
    rerender({ up: true, done: false, at: START + 20 * MIN })
    expect(playAlarm).toHaveBeenCalledTimes(2)
  })
})

describe('CpPage and CpTestPage', () => {
  it('lists the six tests; those without problems read "Not added yet"', async () => {
    stored = { solved: { 'test-1/c1/q1': true, 'test-1/c1/q4': true } }
    mount('/cp')
    await screen.findByText('2 / 5')
    expect(screen.getByText('20 contests · 5 problems')).toBeTruthy()
    expect(screen.getAllByText('Not added yet')).toHaveLength(5)
    expect(screen.getByText('2 / 5 solved')).toBeTruthy()
    expect(screen.getAllByRole('link').map((a) => a.getAttribute('href'))).toEqual(CP_TESTS.map((t) => `/cp/${t.id}`))
  })

  it('a test lists its contests with limits, state and counts; an unknown one is not found', async () => {
    stored = { timers: { 'test-1/c1': START }, solved: { 'test-1/c1/q2': true } }
    mount('/cp/test-1')
    await screen.findByText('in progress')
    expect(screen.getByText('Beginner I')).toBeTruthy()
    expect(screen.getByText('Test 1 · pick a contest to begin.')).toBeTruthy()
    expect(screen.getByText('1/5')).toBeTruthy()
    expect(screen.getAllByText('2h 30m')).toHaveLength(5)
    expect(screen.getAllByText('1h 30m')).toHaveLength(5)
  })

  it.each([
    ['/cp/test-9', "That test doesn't exist."],
    ['/cp/test-1/c21', "That contest doesn't exist."],
  ])('%s shows "Not found"', (path, text) => {
    mount(path)
    expect(screen.getByText('Not found')).toBeTruthy()
    expect(screen.getByText(text)).toBeTruthy()
    expect(screen.getByRole('button', { name: '← Back to CP' })).toBeTruthy()
  })
})

describe('CpContestPage', () => {
  it('before the start offers the presets, clamps the field and starts with the chosen limit', async () => {
    mount('/cp/test-1/c1')
    await screen.findByText('Start test')
    expect(screen.getByText('5 problems · default 2h 30m')).toBeTruthy()
    expect(screen.getByText('Beginner I · Test 1')).toBeTruthy()
    for (const preset of ['30m', '60m', '90m', 'Default'])
      expect(screen.getByRole('button', { name: preset })).toBeTruthy()
    const field = screen.getByLabelText('Time limit in minutes') as HTMLInputElement
    fireEvent.change(field, { target: { value: 'abc' } })
    fireEvent.blur(field)
    expect(field.value).toBe('150')
    fireEvent.change(field, { target: { value: '500' } })
    fireEvent.blur(field)
    expect(field.value).toBe('300')
    fireEvent.click(screen.getByRole('button', { name: '+5 minutes' }))
    expect(field.value).toBe('300')
    fireEvent.click(screen.getByRole('button', { name: '30m' }))
    fireEvent.click(screen.getByRole('button', { name: '-5 minutes' }))
    expect(field.value).toBe('25')
    fireEvent.click(screen.getByRole('button', { name: '+5 minutes' }))
    fireEvent.click(screen.getByText('Start test'))
    await screen.findByText('30:00')
    await waitFor(() =>
      expect(record()).toMatchObject({ timers: { 'test-1/c1': START }, customLimits: { 'test-1/c1': 30 } }),
    )
  })

  it('a contest without problems shows its pre-start view with "Start test" disabled', async () => {
    mount('/cp/test-2/c7')
    const start = (await screen.findByText('Start test')) as HTMLButtonElement
    expect(start.disabled).toBe(true)
    expect(screen.getByText('0 problems · default 3h')).toBeTruthy()
  })

  it('after a restart the countdown goes on from the stored start, and ticks', async () => {
    stored = { timers: { 'test-1/c1': START - 10 * MIN }, customLimits: { 'test-1/c1': 30 } }
    mount('/cp/test-1/c1')
    await screen.findByText('20:00')
    // the countdown's interval is set up by an effect that may still be pending when the text shows
    await act(async () => {})
    act(() => vi.advanceTimersByTime(3000))
    expect(screen.getByText('19:57')).toBeTruthy()
    expect(playAlarm).not.toHaveBeenCalled()
  })

  it('a start moved back past the limit shows "Time\'s up" and sounds the alarm once', async () => {
    stored = { timers: { 'test-1/c1': START - 31 * MIN }, customLimits: { 'test-1/c1': 30 } }
    mount('/cp/test-1/c1')
    await screen.findByText("Time's up")
    act(() => vi.advanceTimersByTime(5000))
    expect(playAlarm).toHaveBeenCalledTimes(1)
  })

  it('hands the open problem to the workspace anonymously, and a run marks it attempted', async () => {
    stored = { timers: { 'test-1/c1': START } }
    mount('/cp/test-1/c1')
    await screen.findByText('Problem 1')
    fireEvent.click(screen.getByRole('button', { name: 'Q3' }))
    expect(workspace.props).toMatchObject({
      slug: 'cpcontest-test-1-c1-q3',
      section: 'cp',
      title: 'Problem 3',
      problemUrl: CP_TESTS[0].contests[0].problems[2].url,
      embedLabel: 'cpcontest-embed-test-1-c1-2',
      anonymous: true,
      dockKey: 'quarn.cpcontest.dock',
      splitKeyPrefix: 'quarn.cpcontest.split',
      showRunnerTimer: false,
      overlayActive: false,
    })
    expect(workspace.props).not.toHaveProperty('solution')
    fireEvent.click(screen.getByText('fake run'))
    await flush()
    expect(record().attempted).toEqual({ 'test-1/c1/q3': true })
    expect(screen.getByRole('button', { name: 'Q3' }).title).toBe('Problem 3 · attempted')
    fireEvent.click(screen.getByTitle('Reset the contest timer'))
    expect(workspace.props?.overlayActive).toBe(true)
    expect(screen.getByText('The countdown starts over from 02:30:00. Solved problems stay checked off.')).toBeTruthy()
  })

  it.each([
    [
      'Submit',
      'Submit the contest?',
      'Submit',
      (r: Record<string, Record<string, unknown>>) => expect(r.done).toEqual({ 'test-1/c1': true }),
    ],
    [
      'Reset the contest timer',
      'Reset the timer?',
      'Reset timer',
      (r: Record<string, Record<string, unknown>>) => expect(r.timers).toEqual({ 'test-1/c1': null }),
    ],
  ])('"%s" ends what is running only once confirmed', async (button, title, confirm, effect) => {
    stored = { timers: { 'test-1/c1': START } }
    mount('/cp/test-1/c1')
    await screen.findByText('Problem 1')
    const writesBefore = bridge.calls('db_set_meta').length
    fireEvent.click(screen.getByRole('button', { name: button }))
    let dialog = screen.getByRole('dialog', { name: title })
    expect(workspace.props?.overlayActive).toBe(true)
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
    await flush()
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(bridge.calls('db_set_meta')).toHaveLength(writesBefore)
    expect(screen.queryByText('Submitted')).toBeNull()

    fireEvent.click(screen.getByRole('button', { name: button }))
    dialog = screen.getByRole('dialog', { name: title })
    fireEvent.click(within(dialog).getByRole('button', { name: confirm }))
    await flush()
    expect(screen.queryByRole('dialog')).toBeNull()
    effect(record())
  })

  it('Verify counts only solves at or after the start', async () => {
    stored = { timers: { 'test-1/c1': START } }
    const seconds = (ms: number) => Math.floor(ms / 1000)
    bridge.on('cf_status', () => ({
      status: 'OK',
      result: [
        { id: 1, verdict: 'OK', creationTimeSeconds: seconds(START + MIN), problem: { contestId: 1613, index: 'C' } },
        {
          id: 2,
          verdict: 'WRONG_ANSWER',
          creationTimeSeconds: seconds(START + MIN),
          problem: { contestId: 1999, index: 'D' },
        },
        { id: 3, verdict: 'OK', creationTimeSeconds: seconds(START) - 1, problem: { contestId: 1382, index: 'B' } },
        { id: 4, verdict: 'OK', creationTimeSeconds: seconds(START), problem: { contestId: 1553, index: 'B' } },
      ],
    }))
    mount('/cp/test-1/c1')
    const field = (await screen.findByPlaceholderText('CF handle')) as HTMLInputElement
    expect(field.value).toBe('alice')
    fireEvent.change(field, { target: { value: 'https://codeforces.com/profile/Bob_2' } })
    expect(field.value).toBe('Bob_2')
    fireEvent.click(screen.getByText('Verify'))
    await screen.findByText('+2 solved')
    expect(record().solved).toEqual({ 'test-1/c1/q3': true, 'test-1/c1/q5': true })
    expect(bridge.calls('cf_status')).toEqual([{ handle: 'Bob_2' }])
    expect(account.saveCodeforcesHandle).toHaveBeenCalledWith('Bob_2')
    fireEvent.click(screen.getByText('Verify'))
    await screen.findByText('No new in-contest solves')
    fireEvent.change(field, { target: { value: '  ' } })
    fireEvent.click(screen.getByText('Verify'))
    await screen.findByText('Enter your handle first.')
  })

  // A failed Verify is told in the app's words; the judge's or transport's text stays under a closed
  // "Details", never the message itself.
  it.each(CF_VERIFY_FAILURES)("when %s, Verify says so in the app's words", async (_name, answer, message, raw) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Load failed'))),
    )
    stored = { timers: { 'test-1/c1': START } }
    bridge.on('cf_status', answer)
    mount('/cp/test-1/c1')
    fireEvent.click(await screen.findByText('Verify'))
    await expectFailureTold(message, raw)
    expect(bridge.calls('db_set_meta')).toEqual([])
    vi.unstubAllGlobals()
  })
})
