import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, screen } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { advance, endPanelTest, fakePanelClock, fakePanels, type FakePanels } from '@/test/panels'
import { CfPanel, NOT_FOUND_TEXT, NO_HANDLE_TEXT, UNPARSABLE_TEXT } from './CfPanel'
import { mirrorAddress } from './cfMirror'
import { FOUND_TEXT, forgetQuestionMarks } from './sitePanelParts'
import { answerProfile, HOUR, pageProps, renderPanel, siteQuestion } from './sitePanelFixture'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
vi.mock('@/core/settings', async (importOriginal) => {
  const real = await importOriginal<typeof import('@/core/settings')>()
  return { ...real, settings: { ...real.settings, codeforcesMirrorHost: 'mirror.judge.test' } }
})
// the scratch runner is tested on its own; here only what the panel hands it matters
const runnerProps = vi.fn()
vi.mock('@/runner', async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  CodeRunner: (props: Record<string, unknown>) => {
    runnerProps(props)
    return <div data-testid="runner" />
  },
}))

const URL_1999D = 'https://codeforces.com/problemset/problem/1999/D'
const question = siteQuestion('cf-1999-d', URL_1999D)
const NOW = Date.UTC(2026, 11, 16, 12, 0, 0)

interface Submission {
  ageMs: number
  verdict?: string
  contestId?: number
  index?: string
}
let panels: FakePanels
let submissions: Submission[] = []
let judgeAnswer: (() => unknown) | null = null

function judgeSays() {
  bridge.on('cf_status', ({ handle }) => {
    if (judgeAnswer) return judgeAnswer()
    expect(handle).toBe('ada')
    return {
      status: 'OK',
      result: submissions.map((s, i) => ({
        id: 100 + i,
        creationTimeSeconds: Math.floor((NOW - s.ageMs) / 1000),
        verdict: s.verdict ?? 'OK',
        problem: { contestId: s.contestId ?? 1999, index: s.index ?? 'D' },
      })),
    }
  })
}

beforeEach(() => {
  bridge.reset()
  panels = fakePanels(bridge)
  localStorage.clear()
  forgetQuestionMarks()
  runnerProps.mockClear()
  submissions = []
  judgeAnswer = null
  fakePanelClock()
  vi.setSystemTime(NOW)
  answerProfile(bridge, { codeforcesHandle: 'ada' })
  judgeSays()
})
afterEach(endPanelTest)

const verifyButton = () => screen.getByRole('button', { name: /Verify submission|Checking…|Verified — solved|Locked/ })
const status = () => screen.getByRole('status').textContent

describe('CfPanel verification', () => {
  it.each([
    {
      name: 'an accepted submission 3 h old, after the start 4 h ago, is outside the window',
      startedAgoMs: 4 * HOUR,
      subs: [{ ageMs: 3 * HOUR }],
      text: NOT_FOUND_TEXT,
    },
    {
      name: 'an accepted submission 1 h old, but from before a start 30 min ago',
      startedAgoMs: HOUR / 2,
      subs: [{ ageMs: HOUR }],
      text: NOT_FOUND_TEXT,
    },
    {
      name: 'a wrong answer and an accepted other problem inside the window',
      startedAgoMs: HOUR,
      subs: [
        { ageMs: 60_000, verdict: 'WRONG_ANSWER' },
        { ageMs: 60_000, index: 'C' },
      ],
      text: NOT_FOUND_TEXT,
    },
    {
      name: 'an accepted submission 20 min old, after the start',
      startedAgoMs: HOUR,
      subs: [{ ageMs: 20 * 60_000 }],
      text: FOUND_TEXT,
    },
  ])('$name', async ({ startedAgoMs, subs, text }) => {
    submissions = subs
    const props = pageProps(question, { startedAtMs: NOW - startedAgoMs })
    const { ref } = renderPanel(CfPanel, props)
    await advance(0)
    fireEvent.click(verifyButton())
    await advance(0)
    expect(status()).toBe(text)
    const found = text === FOUND_TEXT
    expect(props.recordResult).toHaveBeenCalledTimes(found ? 1 : 0)
    expect(props.onSubmitted).toHaveBeenCalledTimes(found ? 1 : 0)
    expect(ref.current?.hasContent()).toBe(found)
    if (found) {
      expect(props.recordResult).toHaveBeenCalledWith('cf-1999-d', {
        verdict: 'Accepted',
        timeMs: Math.floor((NOW - 20 * 60_000) / 1000) * 1000,
      })
      expect(props.onSubmitted).toHaveBeenCalledWith('cf-1999-d', { verdict: 'Accepted' })
      expect(verifyButton()).toHaveTextContent('Verified — solved')
      expect(verifyButton()).toBeDisabled()
      expect(ref.current?.submit()).toBeNull()
    }
  })

  it.each([
    { name: 'no linked handle', profile: {}, url: URL_1999D, text: NO_HANDLE_TEXT },
    {
      name: 'a link that names no problem',
      profile: { codeforcesHandle: 'ada' },
      url: 'https://codeforces.com/blog/entry/1',
      text: UNPARSABLE_TEXT,
    },
  ])('$name: says so without asking the judge', async ({ profile, url, text }) => {
    answerProfile(bridge, profile)
    renderPanel(CfPanel, pageProps(siteQuestion('q', url)))
    await advance(0)
    fireEvent.click(verifyButton())
    await advance(0)
    expect(status()).toBe(text)
    expect(bridge.calls('cf_status')).toEqual([])
  })

  it('shows the judge failure, and every message is gone 6 s later', async () => {
    judgeAnswer = () => ({ status: 'FAILED', comment: 'Call limit exceeded' })
    renderPanel(CfPanel, pageProps(question))
    await advance(0)
    fireEvent.click(verifyButton())
    await advance(0)
    expect(status()).toBe('Call limit exceeded')
    await advance(5_999)
    expect(status()).toBe('Call limit exceeded')
    await advance(1)
    expect(status()).toBe('')
  })

  it("the page's submit verifies, except while locked; checking twice at once asks the judge once", async () => {
    submissions = [{ ageMs: 60_000 }]
    const locked = renderPanel(CfPanel, pageProps(question, { locked: true }))
    await advance(0)
    expect(locked.ref.current?.submit()).toBeNull()
    expect(verifyButton()).toHaveTextContent('Locked')
    locked.unmount()

    const props = pageProps(question)
    const { ref } = renderPanel(CfPanel, props)
    await advance(0)
    let first: unknown
    let second: unknown
    act(() => {
      first = ref.current?.submit()
      second = ref.current?.submit()
    })
    expect(first).toBeInstanceOf(Promise)
    expect(second).toBe(first)
    await advance(0)
    expect(bridge.calls('cf_status')).toHaveLength(1)
    expect(props.onSubmitted).toHaveBeenCalledTimes(1)
    expect(ref.current?.hasContent()).toBe(true)
  })

  it('keeps a verified question solved when the candidate comes back to it', async () => {
    submissions = [{ ageMs: 60_000 }]
    const first = renderPanel(CfPanel, pageProps(question))
    await advance(0)
    fireEvent.click(verifyButton())
    await advance(0)
    first.unmount()
    const again = renderPanel(CfPanel, pageProps(question))
    await advance(0)
    expect(verifyButton()).toHaveTextContent('Verified — solved')
    expect(again.ref.current?.hasContent()).toBe(true)
  })
})

describe('CfPanel problem page', () => {
  const shown = () => panels.visibility().at(-1)

  it('embeds under its own label and hides the page while the exam page covers it', async () => {
    const props = pageProps(question)
    const view = renderPanel(CfPanel, props)
    await advance(0)
    expect(bridge.calls('embed_webview')[0]).toMatchObject({ label: 'cf-embed-cf-1999-d', url: URL_1999D, dark: false })
    await panels.loaded('cf-embed-cf-1999-d', URL_1999D)
    await advance(0)
    expect(shown()).toBe(true)
    view.rerender({ ...props, covered: true })
    await advance(0)
    expect(shown()).toBe(false)
    view.rerender({ ...props, covered: false })
    await advance(0)
    expect(shown()).toBe(true)
    expect(bridge.calls('embed_webview')).toHaveLength(1)
  })

  it.each([
    ['light', 'dark', false],
    ['dark', 'light', true],
    ['sync', 'dark', true],
    ['sync', 'light', false],
  ])('viewer theme %s under the app theme %s embeds dark=%s', async (viewer, app, dark) => {
    localStorage.setItem('quarn.cfviewer.theme', viewer)
    localStorage.setItem('quarn:theme', app)
    renderPanel(CfPanel, pageProps(question))
    await advance(0)
    expect(bridge.calls('embed_webview')[0].dark).toBe(dark)
  })

  it('the mirror toggle reloads the page from the mirror host and back', async () => {
    renderPanel(CfPanel, pageProps(question))
    await advance(0)
    fireEvent.click(screen.getByRole('button', { name: /from the Codeforces mirror/ }))
    await advance(150)
    expect(bridge.calls('close_webview')).toHaveLength(1)
    expect(bridge.calls('embed_webview').at(-1)?.url).toBe('https://mirror.judge.test/problemset/problem/1999/D')
    fireEvent.click(screen.getByRole('button', { name: 'Load the problem from Codeforces itself' }))
    await advance(150)
    expect(bridge.calls('embed_webview').at(-1)?.url).toBe(URL_1999D)
  })

  it('remembers the dock, and hiding the problem leaves only the scratch runner', async () => {
    const first = renderPanel(CfPanel, pageProps(question))
    await advance(0)
    fireEvent.click(screen.getByRole('button', { name: 'Dock problem bottom' }))
    expect(localStorage.getItem('quarn.cf.dock')).toBe('bottom')
    await advance(150)
    // the page is embedded afresh in its new place
    expect(bridge.calls('close_webview')).toHaveLength(1)
    expect(bridge.calls('embed_webview')).toHaveLength(2)
    first.unmount()
    renderPanel(CfPanel, pageProps(question))
    await advance(0)
    expect(screen.getByRole('button', { name: 'Dock problem bottom' })).toHaveAttribute('aria-pressed', 'true')
    fireEvent.click(screen.getByRole('button', { name: 'Hide problem panel' }))
    await advance(200)
    expect(bridge.calls('close_webview').map((c) => c.label)).toContain('cf-embed-cf-1999-d')
    expect(screen.getByTestId('runner')).toBeInTheDocument()
    expect(runnerProps).toHaveBeenLastCalledWith(expect.objectContaining({ showTimer: false, tests: [] }))
  })

  it('opens the separate window under its own label and title', async () => {
    renderPanel(CfPanel, pageProps(question))
    await advance(0)
    fireEvent.click(screen.getByRole('button', { name: 'Open the problem in a separate app window instead' }))
    await advance(0)
    expect(bridge.calls('open_external_window')).toEqual([
      { label: 'cf-cf-1999-d', url: URL_1999D, title: 'Codeforces — Problem cf-1999-d' },
    ])
  })

  it('without a link there is nothing to embed, and the note says why', async () => {
    renderPanel(CfPanel, pageProps(siteQuestion('q', null)))
    await advance(0)
    expect(screen.getByText("Missing Codeforces link — this question can't be opened or verified.")).toBeInTheDocument()
    expect(bridge.calls('embed_webview')).toEqual([])
  })
})

describe('mirrorAddress', () => {
  it.each([
    ['https://codeforces.com/contest/1/problem/A', 'm.cf', 'https://m.cf/contest/1/problem/A'],
    ['https://www.codeforces.com/gym/2/problem/B?x=1', 'm.cf', 'https://m.cf/gym/2/problem/B?x=1'],
    ['https://CodeForces.com/contest/1/problem/A', 'm.cf', 'https://m.cf/contest/1/problem/A'],
    [
      'https://codeforces.com.evil.test/contest/1/problem/A',
      'm.cf',
      'https://codeforces.com.evil.test/contest/1/problem/A',
    ],
    ['https://leetcode.com/problems/two-sum/', 'm.cf', 'https://leetcode.com/problems/two-sum/'],
    ['https://codeforces.com/contest/1/problem/A', '', 'https://codeforces.com/contest/1/problem/A'],
    ['not an address', 'm.cf', 'not an address'],
  ])('%s with mirror "%s" → %s', (address, mirror, expected) => {
    expect(mirrorAddress(address, mirror, 'codeforces.com')).toBe(expected)
  })

  it('keeps the port of a local judge', () => {
    expect(mirrorAddress('http://127.0.0.1:18434/contest/1/problem/A', '127.0.0.3', '127.0.0.1')).toBe(
      'http://127.0.0.3:18434/contest/1/problem/A',
    )
  })
})
