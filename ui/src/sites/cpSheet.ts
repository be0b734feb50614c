// The CP sheet: Codeforces problems delivered as questions of the "cp" section, grouped by topic,
// each completed by a written solution that the maker's web site serves as plain text.

import { dbGetQuestion, dbListSection } from '@/core/lib/db'
import { parseFrontmatter, SITE_BASE, toListItem, toQuestion, type Meta, type QuestionListItem } from '@/content'
import { acceptedSet, CODEFORCES_HOST, parseProblemUrl, problemKey } from './codeforces'

export const CP_SECTION = 'cp'

export interface CpSheetItem {
  slug: string
  title: string
  problemUrl: string | null
  topic: string
  difficulty: string
  rating: number | null
  sourceSet: string
  tags: string[]
}

export interface CpSheetProblem extends CpSheetItem {
  /** The written solution; empty when the maker's site has none or cannot be reached. */
  solution: string
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

/** Whether an address names a problem page of the judge (a contest, problemset or gym problem). */
export function isCodeforcesProblemAddress(address: string, host = CODEFORCES_HOST): boolean {
  return new RegExp(`${escapeRegExp(host)}/(?:contest/|problemset/problem/|gym/)\\d`, 'i').test(address)
}

/**
 * The problem's address on the judge: the `problemUrl` of its front matter, else its `cfUrl`, when
 * either names a judge problem; else the first address on the judge's host in `text` (the
 * statement often links it); else null.
 */
export function cpProblemUrl(
  meta: { problemUrl?: string | null; cfUrl?: string | null },
  text = '',
  host = CODEFORCES_HOST,
): string | null {
  for (const candidate of [meta.problemUrl, meta.cfUrl])
    if (candidate && isCodeforcesProblemAddress(candidate, host)) return candidate
  const linked = new RegExp(`https?://${escapeRegExp(host)}[^\\s)"']*`, 'i').exec(text)
  return linked ? linked[0] : null
}

const LEVELS: Record<string, string> = { easy: 'Easy', medium: 'Medium', med: 'Medium', hard: 'Hard' }

/** "easy", "med", "MEDIUM", "Hard" … to Easy, Medium, Hard; any other level stays as written. */
export function normalizeDifficulty(value: string | null | undefined): string {
  const text = (value ?? '').trim()
  return LEVELS[text.toLowerCase()] ?? text
}

function metaText(meta: Meta, key: string): string {
  const value = meta[key]
  if (value === undefined) return ''
  return (Array.isArray(value) ? value.join(', ') : value).trim()
}

/** A sheet item from the question model and its raw front matter (for the keys the model drops). */
export function cpSheetItem(question: QuestionListItem, meta: Meta, text = ''): CpSheetItem {
  return {
    slug: question.slug,
    title: question.title || question.slug,
    problemUrl: cpProblemUrl({ problemUrl: question.problemUrl, cfUrl: metaText(meta, 'cfUrl') }, text),
    topic: question.topic || 'General',
    difficulty: normalizeDifficulty(question.difficulty),
    rating: question.rating,
    sourceSet: metaText(meta, 'sourceSet') || metaText(meta, 'source'),
    tags: question.tags,
  }
}

/** Every problem of the sheet, in the store's order (by slug). */
export async function listCpSheet(): Promise<CpSheetItem[]> {
  const rows = await dbListSection(CP_SECTION)
  return rows.map((row) => cpSheetItem(toListItem(CP_SECTION, row), parseFrontmatter(row.frontmatter ?? '').meta))
}

function isMissing(error: unknown): boolean {
  return /no rows/i.test(error instanceof Error ? error.message : String(error))
}

/** The whole problem with its solution, or null when the store does not have it. */
export async function getCpSheetProblem(slug: string): Promise<CpSheetProblem | null> {
  let row
  try {
    row = await dbGetQuestion(slug)
  } catch (error) {
    if (isMissing(error)) return null
    throw error
  }
  if (!row) return null
  const question = toQuestion(CP_SECTION, row)
  const meta = parseFrontmatter(row.body).meta
  return { ...cpSheetItem(question, meta, question.statement), solution: await fetchCpSolution(slug) }
}

/** The written solution of a sheet problem from the maker's site; empty on any failure. */
export async function fetchCpSolution(slug: string): Promise<string> {
  try {
    const response = await fetch(`${SITE_BASE}/get-cp?path=${encodeURIComponent(`${slug}.md`)}`)
    if (!response.ok) return ''
    return (await response.text()).trim()
  } catch {
    return ''
  }
}

export const ACCEPTED_FRESH_MS = 60_000

interface CachedSet {
  at: number
  set: Set<string> | null
  inflight: Promise<Set<string>> | null
}

// Per handle (lower-cased, trimmed): the last accepted set and the request still on its way.
const acceptedCache = new Map<string, CachedSet>()

export function clearAcceptedCache(): void {
  acceptedCache.clear()
}

/**
 * The handle's accepted problem keys. Unless forced, a set younger than a minute is reused; a
 * request already on its way is shared even when forced, so quick repeated checks make one request.
 */
export function acceptedSetCached(handle: string, { force = false }: { force?: boolean } = {}): Promise<Set<string>> {
  const key = handle.trim().toLowerCase()
  if (!key) return Promise.reject(new Error('No Codeforces handle linked.'))
  const entry = acceptedCache.get(key)
  if (entry?.inflight) return entry.inflight
  if (!force && entry?.set && Date.now() - entry.at < ACCEPTED_FRESH_MS) return Promise.resolve(entry.set)
  const inflight = acceptedSet(handle.trim()).then(
    (set) => {
      acceptedCache.set(key, { at: Date.now(), set, inflight: null })
      return set
    },
    (error: unknown) => {
      acceptedCache.delete(key)
      throw error
    },
  )
  acceptedCache.set(key, { at: entry?.at ?? 0, set: entry?.set ?? null, inflight })
  return inflight
}

export interface SheetVerdict {
  accepted: boolean
  reason: 'unparseable-url' | null
}

/** Whether the handle has an accepted submission for the problem at `address`. */
export async function verifySheetProblem(
  handle: string,
  address: string,
  { force = false }: { force?: boolean } = {},
): Promise<SheetVerdict> {
  const problem = parseProblemUrl(address)
  if (!problem) return { accepted: false, reason: 'unparseable-url' }
  const set = await acceptedSetCached(handle, { force })
  return { accepted: set.has(problemKey(problem.contestId, problem.index)), reason: null }
}
