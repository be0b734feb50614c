// Page-side Codeforces client. The native commands read the judge's API; when a command fails
// (not registered yet, judge unreachable from the core) the same answer is asked of the maker's
// web site, whose proxy paths mirror the commands' shapes.

import { errorText } from '@/core/errorText'
import { invoke, type CommandResult } from '@/core/ipc'
import { settings } from '@/core/settings'
import { isUnreachable } from '@/core/unreachable'
import { SITE_BASE } from '@/content'

export const CODEFORCES_SITE = settings.codeforcesSite.replace(/\/+$/, '')

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

function hostOf(address: string): string {
  try {
    return new URL(address).host
  } catch {
    return address
  }
}

export const CODEFORCES_HOST = hostOf(CODEFORCES_SITE)
const PROFILE_IN_ADDRESS = new RegExp(`${escapeRegExp(CODEFORCES_HOST)}/(?:profile|submissions)/([A-Za-z0-9_.-]+)`, 'i')

/** A bare handle, or the handle inside a pasted profile or submissions address of the judge. */
export function handleFromInput(input: string): string {
  if (!input) return ''
  const text = input.trim()
  const match = PROFILE_IN_ADDRESS.exec(text)
  return match ? match[1] : text
}

export function codeforcesProfileUrl(handle: string): string {
  return `${CODEFORCES_SITE}/profile/${handle}`
}

function asError(e: unknown): Error {
  if (e instanceof Error) return e
  return new Error(typeof e === 'string' ? e : String(e))
}

export type CodeforcesCommand = 'cf_profile' | 'cf_status'

/** The command's answer, else the maker's proxy answer; when both fail, the command's error. */
export async function callCodeforces<K extends CodeforcesCommand>(
  command: K,
  proxyPath: string,
  handle: string,
): Promise<CommandResult<K>> {
  try {
    return await invoke(command, { handle })
  } catch (commandError) {
    try {
      const response = await fetch(`${SITE_BASE}/${proxyPath}?handle=${encodeURIComponent(handle)}`)
      if (!response.ok) throw new Error(`proxy answered ${response.status}`)
      return (await response.json()) as CommandResult<K>
    } catch {
      throw asError(commandError)
    }
  }
}

export type CodeforcesErrorCode = 'invalid' | 'busy' | 'not_found'

export class CodeforcesError extends Error {
  readonly code: CodeforcesErrorCode
  constructor(message: string, code: CodeforcesErrorCode) {
    super(message)
    this.name = 'CodeforcesError'
    this.code = code
  }
}

export interface CodeforcesRatingChange {
  delta: number
  newRating: number
  rank: unknown
  contestName: string
}

export interface CodeforcesProfile {
  handle: string
  rating: number | null
  maxRating: number | null
  rank: string
  maxRank: string
  avatar: string | null
  profileUrl: string
  contestCount: number
  lastChange: CodeforcesRatingChange | null
  history: { i: number; rating: number }[]
}

const BUSY_WORDS = ['limit', 'rate', 'exceed', 'too many', 'busy', 'timeout', 'unavailable', 'please wait', 'try again']

type Json = Record<string, unknown>

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function numberOr(value: unknown, fallback: number | null): number | null {
  return typeof value === 'number' ? value : fallback
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback
}

/** The profile card of a handle (or a pasted profile address); failures carry a `code`. */
export async function getCodeforcesProfile(input: string): Promise<CodeforcesProfile> {
  const handle = handleFromInput(input)
  if (!handle) throw new CodeforcesError('Add your Codeforces handle first.', 'invalid')

  let answer: unknown
  try {
    answer = await callCodeforces('cf_profile', 'cf-profile', handle)
  } catch {
    throw new CodeforcesError('Network error reaching Codeforces.', 'busy')
  }
  if (!isObject(answer)) throw new CodeforcesError("Couldn't reach the Codeforces service.", 'busy')
  if (answer.status !== 'OK') {
    const message = textOr(answer.comment, 'Codeforces rejected the request.')
    const lowered = message.toLowerCase()
    throw new CodeforcesError(message, BUSY_WORDS.some((w) => lowered.includes(w)) ? 'busy' : 'not_found')
  }

  const info = isObject(answer.info) ? answer.info : {}
  const ratings = (Array.isArray(answer.ratings) ? answer.ratings : []).filter(isObject)
  const cardHandle = textOr(info.handle, handle)
  const rank = textOr(info.rank, 'unrated')
  const last = ratings.length > 0 ? ratings[ratings.length - 1] : null
  return {
    handle: cardHandle,
    rating: numberOr(info.rating, null),
    maxRating: numberOr(info.maxRating, null),
    rank,
    maxRank: textOr(info.maxRank, rank),
    avatar: textOr(info.titlePhoto, '') || textOr(info.avatar, '') || null,
    profileUrl: codeforcesProfileUrl(cardHandle),
    contestCount: ratings.length,
    lastChange: last
      ? {
          delta: Number(last.newRating) - Number(last.oldRating),
          newRating: Number(last.newRating),
          rank: last.rank,
          contestName: typeof last.contestName === 'string' ? last.contestName : '',
        }
      : null,
    history: ratings.map((r, i) => ({ i, rating: Number(r.newRating) })),
  }
}

/** A failed check against the judge, told in the app's words; the judge's or transport's text as details. */
export interface JudgeFailure {
  message: string
  details: string | null
}

export const JUDGE_UNREACHABLE = "Couldn't reach Codeforces. Check your connection and try again."
export const JUDGE_BUSY = 'Codeforces is busy right now. Try again in a minute.'
export const JUDGE_BAD_HANDLE = "That doesn't look like a valid Codeforces handle."
export const CHECK_FAILED = 'Verification failed — try again in a moment.'

export function unknownHandleMessage(handle: string): string {
  return `Codeforces doesn't know "${handle}" — check the spelling.`
}

/**
 * What a failed submissions look-up of `handle` means to the user. Checked in order: no answer at
 * all, the judge not knowing the handle (its refusal quotes the handle, so a handle such as "pirate"
 * must not read as a rate limit), the judge refusing the handle's form, the judge being busy.
 */
export function judgeFailure(e: unknown, handle: string): JudgeFailure {
  const text = errorText(e).trim()
  const details = text === '' ? null : text
  const told = (message: string): JudgeFailure => ({ message, details })
  if (isUnreachable(e)) return told(JUDGE_UNREACHABLE)
  if (/\bnot found\b/i.test(text)) return told(unknownHandleMessage(handle))
  if (/^handles?:/i.test(text)) return told(JUDGE_BAD_HANDLE)
  const withoutHandle = handle ? text.split(handle).join(' ').toLowerCase() : text.toLowerCase()
  if (BUSY_WORDS.some((w) => withoutHandle.includes(w)) || /unreadable response/i.test(text)) return told(JUDGE_BUSY)
  return told(CHECK_FAILED)
}

// Searched in order: the first row whose text occurs in the rank wins, so the longer titles must
// come before the shorter ones they contain ("grandmaster" before "master").
const RANK_COLORS: readonly (readonly [string, string])[] = [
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
]

export const UNRATED_COLOR = '#808080'

/** The judge's colour for a rank title; grey for an empty or unknown one. */
export function rankColor(rank: string | null | undefined): string {
  const lowered = (rank ?? '').toLowerCase()
  if (!lowered) return UNRATED_COLOR
  return RANK_COLORS.find(([text]) => lowered.includes(text))?.[1] ?? UNRATED_COLOR
}

export interface ProblemRef {
  contestId: number
  index: string
}

/** "1999/D": the contest id, a slash and the index upper-cased. */
export function problemKey(contestId: number | string, index: string): string {
  return `${contestId}/${index.toUpperCase()}`
}

const PROBLEM_PATHS = [
  /contest\/(\d+)\/problem\/([A-Za-z0-9]+)/,
  /problemset\/problem\/(\d+)\/([A-Za-z0-9]+)/,
  /gym\/(\d+)\/problem\/([A-Za-z0-9]+)/,
]

/** The problem a judge's problem address names, in any of its path forms; the host is not checked. */
export function parseProblemUrl(address: string | null | undefined): ProblemRef | null {
  if (!address) return null
  for (const form of PROBLEM_PATHS) {
    const m = form.exec(address)
    if (m) return { contestId: Number(m[1]), index: m[2].toUpperCase() }
  }
  return null
}

interface Submission {
  id?: number
  creationTimeSeconds?: number
  verdict?: string
  problem?: { contestId?: number | null; index?: string }
}

async function submissions(handle: string): Promise<Submission[]> {
  const answer = (await callCodeforces('cf_status', 'cf-status', handle)) as {
    status?: string
    comment?: string
    result?: Submission[]
  } | null
  if (!answer || answer.status !== 'OK') throw new Error(answer?.comment || 'Codeforces rejected the request.')
  return Array.isArray(answer.result) ? answer.result : []
}

function acceptedKeys(list: Submission[], sinceMs: number): Set<string> {
  const keys = new Set<string>()
  for (const s of list) {
    if (s.verdict !== 'OK' || !s.problem || s.problem.contestId == null) continue
    if ((s.creationTimeSeconds ?? 0) * 1000 < sinceMs) continue
    keys.add(problemKey(s.problem.contestId, s.problem.index ?? ''))
  }
  return keys
}

/** Keys of every problem the handle has an accepted submission for. */
export async function acceptedSet(handle: string): Promise<Set<string>> {
  return acceptedKeys(await submissions(handle), -Infinity)
}

/** Keys of the problems accepted at or after `sinceMs`. */
export async function acceptedSince(handle: string, sinceMs = 0): Promise<Set<string>> {
  return acceptedKeys(await submissions(handle), sinceMs)
}

/** The newest accepted submission of the problem inside [afterMs, beforeMs]. */
export async function findAcceptedSubmission(
  handle: string,
  problem: { contestId: number | null | undefined; index: string | null | undefined },
  { afterMs = 0, beforeMs = Infinity }: { afterMs?: number; beforeMs?: number } = {},
): Promise<{ accepted: boolean; whenMs: number | null; submissionId: number | null }> {
  if (problem.contestId == null || !problem.index) throw new Error("This problem's Codeforces link couldn't be parsed.")
  const index = problem.index.toUpperCase()
  for (const s of await submissions(handle)) {
    const when = (s.creationTimeSeconds ?? 0) * 1000
    if (
      s.problem?.contestId === problem.contestId &&
      (s.problem.index ?? '').toUpperCase() === index &&
      s.verdict === 'OK' &&
      when >= afterMs &&
      when <= beforeMs
    )
      return { accepted: true, whenMs: when, submissionId: s.id ?? null }
  }
  return { accepted: false, whenMs: null, submissionId: null }
}
