import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, screen } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { advance, endPanelTest, fakePanelClock, fakePanels, type FakePanels } from '@/test/panels'
import {
  forgetPanelPaths,
  LeetCodeExamPanel,
  NOT_FOUND_TEXT,
  NO_USER_TEXT,
  noSubmissionsText,
  SAVE_FAILED_TEXT,
  STALE_TEXT,
  UNPARSABLE_TEXT,
} from './LeetCodeExamPanel'
import { FOUND_TEXT, forgetQuestionMarks } from './sitePanelParts'
import { answerProfile, HOUR, pageProps, renderPanel, siteQuestion } from './sitePanelFixture'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const PROBLEM = 'https://leetcode.com/problems/two-sum/'
const question = siteQuestion('lc-two-sum', PROBLEM, 'leetcode')
const LABEL = 'leetcode-embed-lc-two-sum'
const NOW = Date.UTC(2026, 11, 16, 12, 0, 0)

let panels: FakePanels
let signedIn = false
let recent: () => unknown = () => ({ data: { recentAcSubmissionList: [] } })

beforeEach(() => {
  bridge.reset()
  panels = fakePanels(bridge)
  localStorage.clear()
  forgetQuestionMarks()
  forgetPanelPaths()
  signedIn = false
  recent = () => ({ data: { recentAcSubmissionList: [] } })
  fakePanelClock()
  vi.setSystemTime(NOW)
  answerProfile(bridge, { leetcodeHandle: 'ada' })
  bridge.on('leetcode_login_status', () => ({ signedIn, cookies: signedIn ? ['LEETCODE_SESSION'] : [] }))
  bridge.on('leetcode_recent_ac', () => recent())
  bridge.on('plugin:opener|open_url', () => null)
})
afterEach(endPanelTest)

const status = () => screen.getByRole('status').textContent
const verifyButton = () => screen.getByRole('button', { name: /^(Verify|Checking…|Verified — solved|Locked)$/ })
const loginAsks = () => bridge.calls('leetcode_login_status').length
const navigations = () => bridge.calls('navigate_webview')

describe('LeetCodeExamPanel self-status', () => {
  it.each([
    ['Partial', { selfStatus: 'partial' }, {}],
    ['Skipped', { selfStatus: 'skipped' }, {}],
    ['Solved', { selfStatus: 'solved', verdict: 'Accepted' }, { verdict: 'Accepted' }],
  ])('"%s" records %o and reports the question submitted', async (label, recorded, submitted) => {
    const props = pageProps(question)
    const { ref } = renderPanel(LeetCodeExamPanel, props)
    await advance(0)
    expect(ref.current?.hasContent()).toBe(false)
    const button = screen.getByRole('button', { name: label })
    expect(button).toHaveAttribute('title', `Report this question as ${label}`)
    fireEvent.click(button)
    await advance(0)
    expect(props.recordResult).toHaveBeenCalledWith('lc-two-sum', recorded)
    expect(props.onSubmitted).toHaveBeenCalledWith('lc-two-sum', submitted)
    expect(props.trackGrading).toHaveBeenCalledWith(expect.any(Promise))
    expect(button).toHaveAttribute('aria-pressed', 'true')
    expect(ref.current?.hasContent()).toBe(true)
    expect(ref.current?.submit()).toBeNull()
  })

  it('a status that cannot be recorded says so', async () => {
    const props = pageProps(question, {
      recordResult: vi.fn(() => {
        throw new Error('')
      }),
    })
    const { ref } = renderPanel(LeetCodeExamPanel, props)
    await advance(0)
    fireEvent.click(screen.getByRole('button', { name: 'Partial' }))
    await advance(0)
    expect(status()).toBe(SAVE_FAILED_TEXT)
    expect(props.onSubmitted).not.toHaveBeenCalled()
    expect(ref.current?.hasContent()).toBe(false)
  })
})

describe('LeetCodeExamPanel verification', () => {
  const sub = (slug: string, ageMs: number) => ({
    id: '1',
    title: slug,
    titleSlug: slug,
    timestamp: String(Math.floor((NOW - ageMs) / 1000)),
  })

  it.each([
    { name: 'no username', user: '', url: PROBLEM, list: [], text: NO_USER_TEXT, asked: false },
    {
      name: 'a link without a problem',
      user: 'ben',
      url: 'https://leetcode.com/contest/',
      list: [],
      text: UNPARSABLE_TEXT,
      asked: false,
    },
    { name: 'an empty list', user: 'cy', url: PROBLEM, list: [], text: noSubmissionsText('cy'), asked: true },
    {
      name: 'only an older accepted one',
      user: 'dee',
      url: PROBLEM,
      list: [sub('two-sum', 3 * HOUR)],
      text: STALE_TEXT,
      asked: true,
    },
    {
      name: 'other problems only',
      user: 'eve',
      url: PROBLEM,
      list: [sub('add-two-numbers', 60_000)],
      text: NOT_FOUND_TEXT,
      asked: true,
    },
    {
      name: 'an accepted one in the window',
      user: 'fay',
      url: PROBLEM,
      list: [sub('Two-Sum', 10 * 60_000)],
      text: FOUND_TEXT,
      asked: true,
    },
  ])('$name', async ({ user, url, list, text, asked }) => {
    answerProfile(bridge, user ? { leetcodeHandle: user } : {})
    recent = () => ({ data: { recentAcSubmissionList: list } })
    const props = pageProps(siteQuestion('lc-two-sum', url, 'leetcode'), { startedAtMs: NOW - HOUR })
    renderPanel(LeetCodeExamPanel, props)
    await advance(0)
    fireEvent.click(verifyButton())
    await advance(0)
    expect(status()).toBe(text)
    const calls = bridge.calls('leetcode_recent_ac')
    expect(calls).toEqual(asked ? [{ username: user, limit: 20, label: LABEL }] : [])
    if (text === FOUND_TEXT) {
      expect(props.recordResult).toHaveBeenCalledWith('lc-two-sum', {
        selfStatus: 'solved',
        verdict: 'Accepted',
        timeMs: (NOW / 1000 - 600) * 1000,
      })
      expect(verifyButton()).toHaveTextContent('Verified — solved')
      expect(screen.getByRole('button', { name: 'Solved' })).toHaveAttribute('aria-pressed', 'true')
    } else expect(props.recordResult).not.toHaveBeenCalled()
    await advance(6_000)
    expect(status()).toBe('')
  })

  it("shows LeetCode's own error", async () => {
    answerProfile(bridge, { leetcodeHandle: 'gus' })
    recent = () => ({ errors: [{ message: 'That user does not exist.' }] })
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    fireEvent.click(verifyButton())
    await advance(0)
    expect(status()).toBe('That user does not exist.')
  })
})

describe('LeetCodeExamPanel sign-in', () => {
  it('asks at once, then after 4, 6, 9, 13.5 … s, never waiting more than 30 s', async () => {
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    expect(bridge.calls('leetcode_login_status')).toEqual([{ label: LABEL }])
    const waits = [4000, 6000, 9000, 13_500, 20_250, 30_000, 30_000]
    for (const [i, wait] of waits.entries()) {
      await advance(wait - 1)
      expect(loginAsks()).toBe(i + 1)
      await advance(1)
      expect(loginAsks()).toBe(i + 2)
    }
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument()
  })

  it('turning signed in sends the panel to the problem and stops asking; focus asks again at once', async () => {
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    signedIn = true
    await advance(4000)
    expect(screen.getByText('Signed in')).toBeInTheDocument()
    expect(navigations()).toEqual([{ label: LABEL, url: PROBLEM }])
    await advance(120_000)
    expect(loginAsks()).toBe(2)

    signedIn = false
    act(() => bridge.emit('window://focus'))
    await advance(0)
    expect(loginAsks()).toBe(3)
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument()
    await advance(4000)
    expect(loginAsks()).toBe(4)
    expect(navigations()).toHaveLength(1)
  })

  it('"Sign in" opens the sign-in window returning to the problem', async () => {
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
    await advance(0)
    expect(bridge.calls('open_external_window')).toEqual([
      {
        label: 'leetcode-signin',
        url: 'https://leetcode.com/accounts/login/?next=%2Fproblems%2Ftwo-sum%2F',
        title: 'Sign in to LeetCode',
      },
    ])
  })
})

describe('LeetCodeExamPanel problem page', () => {
  const landOn = async (path: string) => {
    await panels.loaded(LABEL, `https://leetcode.com${path}`)
    await advance(0)
  }

  it('is sent back from the lists and the sign-in page at most once per 1.5 s', async () => {
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    await landOn('/problems/two-sum/description/')
    expect(navigations()).toEqual([])
    await landOn('/problemset/all/')
    expect(navigations()).toEqual([{ label: LABEL, url: PROBLEM }])
    await advance(1499)
    await landOn('/accounts/login/')
    expect(navigations()).toHaveLength(1)
    await advance(1)
    await landOn('/accounts/login/')
    expect(navigations()).toHaveLength(2)
  })

  it('a panel shown again whose page was left on a list goes back to the problem', async () => {
    const first = renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    await landOn('/problemset/')
    await advance(500)
    await landOn('/problemset/')
    expect(navigations()).toHaveLength(1)
    first.unmount()
    await advance(1000)
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    expect(navigations()).toHaveLength(2)
  })

  it('is never dark, hides while covered, and folds its tools away on request', async () => {
    const props = pageProps(question)
    const view = renderPanel(LeetCodeExamPanel, props)
    await advance(0)
    expect(bridge.calls('embed_webview')[0]).toMatchObject({ label: LABEL, url: PROBLEM, dark: false })
    await landOn('/problems/two-sum/')
    await advance(0)
    expect(panels.visibility().at(-1)).toBe(true)
    view.rerender({ ...props, covered: true })
    await advance(0)
    expect(panels.visibility().at(-1)).toBe(false)
    expect(screen.getByRole('toolbar', { name: 'LeetCode tools' })).toBeInTheDocument()
    view.rerender({ ...props, toolsOpen: false } as typeof props)
    expect(screen.queryByRole('toolbar')).toBeNull()
  })

  it('opens the separate window and the browser at the problem', async () => {
    renderPanel(LeetCodeExamPanel, pageProps(question))
    await advance(0)
    fireEvent.click(screen.getByRole('button', { name: 'Open in a separate app window' }))
    fireEvent.click(screen.getByRole('button', { name: 'Open in browser' }))
    await advance(0)
    expect(bridge.calls('open_external_window')).toEqual([
      { label: 'leetcode-lc-two-sum', url: PROBLEM, title: 'LeetCode — Problem lc-two-sum' },
    ])
    expect(bridge.calls('plugin:opener|open_url')).toEqual([{ url: PROBLEM }])
  })
})
