import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { leetCodeSlugFromUrl, leetcodeLoginStatus, verifyLeetCodeAccepted } from './leetcode'
import { settings } from '@/core/settings'

let now = 1_000_000
beforeEach(() => {
  bridge.reset()
  vi.spyOn(Date, 'now').mockImplementation(() => now)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

const list = [
  { id: '3', title: 'Two Sum', titleSlug: 'two-sum', timestamp: '900' },
  { id: '2', title: 'Two Sum', titleSlug: 'Two-Sum', timestamp: 800 },
]
let user = 0
function answering() {
  const name = `user${++user}`
  bridge.on('leetcode_recent_ac', () => ({ data: { recentAcSubmissionList: list } }))
  return name
}

describe('verifyLeetCodeAccepted', () => {
  it.each([
    [{}, { accepted: true, whenMs: 900_000, totalCount: 2 }],
    [{ afterMs: 850_000 }, { accepted: true, whenMs: 900_000, totalCount: 2 }],
    [{ afterMs: 950_000 }, { accepted: false, whenMs: null, totalCount: 2, staleMatch: 900_000 }],
  ])('%j', async (options, verdict) => {
    await expect(verifyLeetCodeAccepted(answering(), 'TWO-SUM', options)).resolves.toEqual(verdict)
  })

  it('shares one request for one user written any way, for 30 s, unless forced', async () => {
    const name = answering()
    await Promise.all([verifyLeetCodeAccepted(name, 'two-sum'), verifyLeetCodeAccepted(` ${name.toUpperCase()} `, 'x')])
    expect(bridge.calls('leetcode_recent_ac')).toEqual([{ username: name, limit: 20, label: null }])
    now += 29_000
    await verifyLeetCodeAccepted(name, 'two-sum')
    expect(bridge.calls('leetcode_recent_ac')).toHaveLength(1)
    await verifyLeetCodeAccepted(name, 'two-sum', { force: true, label: 'leetcode-embed-two-sum' })
    expect(bridge.calls('leetcode_recent_ac')).toHaveLength(2)
    now += 31_000
    await verifyLeetCodeAccepted(name, 'two-sum')
    expect(bridge.calls('leetcode_recent_ac')).toHaveLength(3)
  })

  it("a failure drops the entry and passes LeetCode's message on", async () => {
    const name = `user${++user}`
    bridge.on('leetcode_recent_ac', () => ({ errors: [{ message: 'User not found' }] }))
    await expect(verifyLeetCodeAccepted(name, 'two-sum')).rejects.toThrow('User not found')
    bridge.on('leetcode_recent_ac', () => ({ data: { recentAcSubmissionList: list } }))
    await expect(verifyLeetCodeAccepted(name, 'two-sum')).resolves.toMatchObject({ accepted: true })
  })

  it.each([
    ['', 'x', 'No LeetCode handle linked.'],
    ['ada', '', "This question's LeetCode link couldn't be parsed — it can't be auto-verified."],
  ])('refuses %j / %j', async (name, slug, message) => {
    await expect(verifyLeetCodeAccepted(name, slug)).rejects.toThrow(message)
  })
})

describe('leetCodeSlugFromUrl', () => {
  it.each([
    [`${settings.leetcodeSite}/problems/Two-Sum/description/`, 'two-sum'],
    [`${settings.leetcodeSite}/contest/x`, null],
    ['https://elsewhere.test/problems/two-sum/', null],
    ['', null],
  ])('%j is %j', (address, slug) => {
    expect(leetCodeSlugFromUrl(address)).toBe(slug)
  })
})

describe('leetcodeLoginStatus', () => {
  it('reads a failure as signed out', async () => {
    await expect(leetcodeLoginStatus('leetcode-embed-a')).resolves.toEqual({ signedIn: false, cookies: [] })
    expect(console.warn).toHaveBeenCalledWith(
      '[appWindows] leetcode login status failed:',
      'Command leetcode_login_status not allowed by ACL',
    )
  })
})
