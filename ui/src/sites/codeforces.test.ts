import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import {
  acceptedSet,
  acceptedSince,
  callCodeforces,
  findAcceptedSubmission,
  getCodeforcesProfile,
  CHECK_FAILED,
  handleFromInput,
  JUDGE_BAD_HANDLE,
  JUDGE_BUSY,
  JUDGE_UNREACHABLE,
  judgeFailure,
  parseProblemUrl,
  rankColor,
} from './codeforces'
import { settings } from '@/core/settings'

const fetchMock = vi.fn<(url: string) => Promise<Response>>()

beforeEach(() => {
  bridge.reset()
  fetchMock.mockReset()
  fetchMock.mockRejectedValue(new TypeError('Failed to fetch'))
  vi.stubGlobal('fetch', fetchMock)
})
afterEach(() => vi.unstubAllGlobals())

function json(body: unknown, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
}

describe('handleFromInput', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['  byte_wrangler  ', 'byte_wrangler'],
    ['https://codeforces.com/profile/Some_User.x-1', 'Some_User.x-1'],
    ['  https://CODEFORCES.com/submissions/abc?page=2 ', 'abc'],
    ['codeforces.com/profile/abc/', 'abc'],
    ['https://codeforces.com/blog/entry/123', 'https://codeforces.com/blog/entry/123'],
    ['https://example.com/profile/abc', 'https://example.com/profile/abc'],
    ['https://codeforcesXcom/profile/abc', 'https://codeforcesXcom/profile/abc'],
  ])('%j reads as %j', (input, handle) => {
    expect(handleFromInput(input)).toBe(handle)
  })
})

describe('callCodeforces', () => {
  it('answers from the command without asking the maker', async () => {
    bridge.on('cf_profile', (args) => ({ status: 'OK', asked: args.handle }))
    await expect(callCodeforces('cf_profile', 'cf-profile', 'abc')).resolves.toEqual({ status: 'OK', asked: 'abc' })
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it("falls back to the maker's proxy path with the handle encoded", async () => {
    fetchMock.mockResolvedValue(json({ status: 'OK', info: { handle: 'a b' } }))
    await expect(callCodeforces('cf_profile', 'cf-profile', 'a b&c')).resolves.toEqual({
      status: 'OK',
      info: { handle: 'a b' },
    })
    expect(fetchMock.mock.calls[0][0]).toBe(`${settings.makerSite}/cf-profile?handle=a%20b%26c`)
  })

  it.each([
    ['unreachable', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['answering 502', () => Promise.resolve(new Response('<html>bad gateway</html>', { status: 502 }))],
    ['answering text that is not JSON', () => Promise.resolve(new Response('hello', { status: 200 }))],
  ])("with the proxy %s, fails with the command's error as an Error", async (_case, answer) => {
    bridge.on('cf_status', () => {
      throw 'Command cf_status not allowed by ACL'
    })
    fetchMock.mockImplementation(answer)
    const failure = await callCodeforces('cf_status', 'cf-status', 'abc').catch((e: unknown) => e)
    expect(failure).toBeInstanceOf(Error)
    expect((failure as Error).message).toBe('Command cf_status not allowed by ACL')
  })
})

describe('getCodeforcesProfile', () => {
  async function failure(input: string) {
    const e = (await getCodeforcesProfile(input).catch((x: unknown) => x)) as { message: string; code: string }
    return { message: e.message, code: e.code }
  }

  it('refuses an empty handle before any call', async () => {
    expect(await failure('  ')).toEqual({ message: 'Add your Codeforces handle first.', code: 'invalid' })
    expect(bridge.invoke).not.toHaveBeenCalled()
  })

  it('looks up the handle read from a profile address', async () => {
    bridge.on('cf_profile', () => ({ status: 'OK', info: {}, ratings: [] }))
    await getCodeforcesProfile('https://codeforces.com/profile/abc')
    expect(bridge.calls('cf_profile')).toEqual([{ handle: 'abc' }])
  })

  it.each([
    ['command and proxy unreachable', null, { message: 'Network error reaching Codeforces.', code: 'busy' }],
    ['an answer that is not an object', 'OK', { message: "Couldn't reach the Codeforces service.", code: 'busy' }],
    [
      'an unknown handle',
      { status: 'FAILED', comment: 'handles: User with handle zz not found' },
      { message: 'handles: User with handle zz not found', code: 'not_found' },
    ],
    [
      'a failure without a comment',
      { status: 'FAILED' },
      { message: 'Codeforces rejected the request.', code: 'not_found' },
    ],
    [
      'the call limit',
      { status: 'FAILED', comment: 'Call limit exceeded' },
      { message: 'Call limit exceeded', code: 'busy' },
    ],
    [
      'a busy judge in capitals',
      { status: 'FAILED', comment: 'Service Temporarily UNAVAILABLE' },
      { message: 'Service Temporarily UNAVAILABLE', code: 'busy' },
    ],
    [
      'a request to wait',
      { status: 'FAILED', comment: 'Please wait a minute' },
      { message: 'Please wait a minute', code: 'busy' },
    ],
  ])('%s', async (_case, answer, expected) => {
    if (answer !== null) bridge.on('cf_profile', () => answer)
    expect(await failure('abc')).toEqual(expected)
  })

  it('builds the card from the profile and its rating changes', async () => {
    bridge.on('cf_profile', () => ({
      status: 'OK',
      info: { handle: 'Abc', rating: 1650, maxRating: 1702, rank: 'expert', avatar: 'https://img/a.png' },
      ratings: [
        { oldRating: 0, newRating: 1400, rank: 900, contestName: 'Round 1' },
        { oldRating: 1400, newRating: 1650, rank: 120, contestName: 'Round 2' },
      ],
    }))
    await expect(getCodeforcesProfile('abc')).resolves.toEqual({
      handle: 'Abc',
      rating: 1650,
      maxRating: 1702,
      rank: 'expert',
      maxRank: 'expert',
      avatar: 'https://img/a.png',
      profileUrl: 'https://codeforces.com/profile/Abc',
      contestCount: 2,
      lastChange: { delta: 250, newRating: 1650, rank: 120, contestName: 'Round 2' },
      history: [
        { i: 0, rating: 1400 },
        { i: 1, rating: 1650 },
      ],
    })
  })

  it('fills an unrated profile without rating changes from defaults', async () => {
    fetchMock.mockResolvedValue(
      json({ status: 'OK', info: { rating: '1500', titlePhoto: 'https://img/t.png', avatar: 'https://img/a.png' } }),
    )
    await expect(getCodeforcesProfile('newcomer')).resolves.toMatchObject({
      handle: 'newcomer',
      rating: null,
      maxRating: null,
      rank: 'unrated',
      maxRank: 'unrated',
      avatar: 'https://img/t.png',
      contestCount: 0,
      lastChange: null,
      history: [],
    })
  })
})

describe('rankColor', () => {
  it.each([
    ['legendary grandmaster', '#FF0000'],
    ['international grandmaster', '#FF0000'],
    ['grandmaster', '#FF0000'],
    ['international master', '#FF8C00'],
    ['candidate master', '#AA00AA'],
    ['master', '#FF8C00'],
    ['expert', '#0000FF'],
    ['specialist', '#03A89E'],
    ['pupil', '#008000'],
    ['newbie', '#808080'],
    ['Legendary Grandmaster', '#FF0000'],
    ['Candidate Master', '#AA00AA'],
    ['unrated', '#808080'],
    ['headquarters', '#808080'],
    ['', '#808080'],
  ])('%j is %s', (rank, color) => {
    expect(rankColor(rank)).toBe(color)
  })
})

describe('parseProblemUrl', () => {
  it.each([
    ['https://codeforces.com/contest/1999/problem/d', { contestId: 1999, index: 'D' }],
    ['https://x.test/problemset/problem/4/A', { contestId: 4, index: 'A' }],
    ['https://codeforces.com/gym/104114/problem/b2', { contestId: 104114, index: 'B2' }],
    ['https://codeforces.com/blog/entry/123', null],
    ['', null],
  ])('%j is %j', (address, ref) => {
    expect(parseProblemUrl(address)).toEqual(ref)
  })
})

describe('the submissions look-ups', () => {
  const list = [
    { id: 5, creationTimeSeconds: 300, verdict: 'WRONG_ANSWER', problem: { contestId: 1, index: 'a' } },
    { id: 4, creationTimeSeconds: 200, verdict: 'OK', problem: { contestId: 1, index: 'a' } },
    { id: 3, creationTimeSeconds: 100, verdict: 'OK', problem: { contestId: 2, index: 'B' } },
    { id: 2, verdict: 'OK', problem: { contestId: null, index: 'C' } },
    { id: 1, verdict: 'OK', problem: { contestId: 3, index: 'C' } },
  ]
  beforeEach(() => bridge.on('cf_status', () => ({ status: 'OK', result: list })))

  it.each([
    [{ contestId: 1, index: 'A' }, {}, { accepted: true, whenMs: 200_000, submissionId: 4 }],
    [{ contestId: 1, index: 'a' }, { afterMs: 250_000 }, { accepted: false, whenMs: null, submissionId: null }],
    [{ contestId: 1, index: 'A' }, { beforeMs: 150_000 }, { accepted: false, whenMs: null, submissionId: null }],
    [
      { contestId: 2, index: 'B' },
      { afterMs: 100_000, beforeMs: 100_000 },
      { accepted: true, whenMs: 100_000, submissionId: 3 },
    ],
  ])('findAcceptedSubmission %j %j', async (problem, window, expected) => {
    await expect(findAcceptedSubmission('ada', problem, window)).resolves.toEqual(expected)
  })

  it('refuses an unparsed problem', async () => {
    await expect(findAcceptedSubmission('ada', { contestId: null, index: 'A' })).rejects.toThrow(
      "This problem's Codeforces link couldn't be parsed.",
    )
  })

  it.each([
    [0, ['1/A', '2/B', '3/C']],
    [150_000, ['1/A']],
  ])('acceptedSince %d', async (since, keys) => {
    expect([...(await acceptedSince('ada', since))].sort()).toEqual(keys)
  })

  it('acceptedSet counts a submission without a creation time', async () => {
    expect([...(await acceptedSet('ada'))].sort()).toEqual(['1/A', '2/B', '3/C'])
  })

  it("throws the judge's comment on a failed answer", async () => {
    bridge.on('cf_status', () => ({ status: 'FAILED', comment: 'handle: not found' }))
    await expect(acceptedSet('zz')).rejects.toThrow('handle: not found')
  })
})

describe('judgeFailure', () => {
  const refused =
    "Couldn't connect to server: Failed to connect to codeforces.com port 443 after 3 ms: Network is unreachable"
  it.each([
    ['the judge cannot be reached', refused, 'alice', JUDGE_UNREACHABLE],
    [
      'the judge times out',
      'Timeout was reached: Connection timed out after 10002 milliseconds',
      'alice',
      JUDGE_UNREACHABLE,
    ],
    [
      'the judge does not know the handle',
      'handle: User with handle alice not found',
      'alice',
      'Codeforces doesn\'t know "alice" — check the spelling.',
    ],
    // the refusal quotes the handle, and "pirate" holds "rate"
    [
      'a handle with a busy word is unknown',
      'handle: User with handle pirate not found',
      'pirate',
      'Codeforces doesn\'t know "pirate" — check the spelling.',
    ],
    [
      "the judge refuses the handle's form",
      'handle: Field should contain only Latin letters, digits, underscore or dash characters',
      'a b',
      JUDGE_BAD_HANDLE,
    ],
    ['the judge is rate limited', 'Call limit exceeded', 'alice', JUDGE_BUSY],
    ['the judge answers a web page', 'Codeforces returned an unreadable response.', 'alice', JUDGE_BUSY],
    ['the judge refuses without a reason', 'Codeforces rejected the request.', 'alice', CHECK_FAILED],
    ['anything else', 'poisoned lock: another task failed inside', 'alice', CHECK_FAILED],
  ])("%s: told in the app's words, the text as details", (_name, text, handle, message) => {
    expect(judgeFailure(new Error(text), handle)).toEqual({ message, details: text })
    expect(judgeFailure(text, handle)).toEqual({ message, details: text })
  })
})
