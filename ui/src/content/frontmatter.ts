// Front matter of question documents: a block of "key: value" lines between two "---" lines at the
// top of the text. Values are texts or, written as [a, b], lists of texts. No function here throws
// on a bad document.

export type MetaValue = string | string[]
export type Meta = Record<string, MetaValue>

function stripQuotes(value: string): string {
  let s = value
  if (s.startsWith('"') || s.startsWith("'")) s = s.slice(1)
  if (s.endsWith('"') || s.endsWith("'")) s = s.slice(0, -1)
  return s
}

export function parseMetaValue(raw: string): MetaValue {
  if (raw.startsWith('[') && raw.endsWith(']')) {
    return raw
      .slice(1, -1)
      .split(',')
      .map((item) => stripQuotes(item.trim()))
      .filter((item) => item !== '')
  }
  return stripQuotes(raw)
}

const BLOCK = /^---\s*\n([\s\S]*?)\n---\s*\n?([\s\S]*)$/

export function parseFrontmatter(text: string): { meta: Meta; body: string } {
  const normal = text
    .replace(/^\uFEFF/, '')
    .replace(/\r\n?/g, '\n')
    .replace(/^\s+/, '')
  const match = BLOCK.exec(normal)
  if (!match) return { meta: {}, body: text }
  const meta: Meta = {}
  for (const line of match[1].split('\n')) {
    const colon = line.indexOf(':')
    if (colon < 0) continue
    const key = line.slice(0, colon).trim()
    if (!key) continue
    meta[key] = parseMetaValue(line.slice(colon + 1).trim())
  }
  return { meta, body: match[2] }
}

export interface QuestionMeta {
  difficulty: string
  topic: string
  rating: number | null
  companies: string[]
  tags: string[]
  order: number | null
  questionType: string | null
  evaluationMethod: string | null
  problemUrl: string | null
}

function textOf(value: MetaValue | undefined): string | null {
  if (value === undefined) return null
  const text = Array.isArray(value) ? value.join(', ') : value
  return text === '' ? null : text
}

function listOf(value: MetaValue | undefined): string[] {
  if (value === undefined || value === '') return []
  return Array.isArray(value) ? value : [value]
}

function numberOf(value: MetaValue | undefined, empty: number | null): number | null {
  if (value === undefined) return null
  const text = Array.isArray(value) ? value.join(',') : value
  if (text.trim() === '') return empty
  const n = Number(text)
  return Number.isFinite(n) ? n : null
}

export function normalizeQuestionMeta(meta: Meta): QuestionMeta {
  return {
    difficulty: textOf(meta.difficulty) ?? 'Medium',
    topic: textOf(meta.topic) ?? 'General',
    rating: numberOf(meta.rating, null),
    companies: listOf(meta.companies),
    tags: listOf(meta.tags),
    order: numberOf(meta.order, 0),
    questionType: textOf(meta.questionType),
    evaluationMethod: textOf(meta.evaluationMethod),
    problemUrl: textOf(meta.source),
  }
}

// Limits are optional overrides of the runner's defaults, so only a readable number counts: a blank
// or non-numeric value must fall through to the default, or one stray line would judge every run
// against a limit of 0.
function limitOf(value: MetaValue | undefined): number | null {
  if (value === undefined || Array.isArray(value) || value.trim() === '') return null
  const n = Number(value)
  return Number.isFinite(n) ? n : null
}

export interface QuestionLimits {
  timeLimitMs: number | null
  memoryLimitMb: number | null
}

export function questionLimits(meta: Meta): QuestionLimits {
  const ms = limitOf(meta.timeLimitMs)
  const seconds = limitOf(meta.timeLimit)
  return {
    timeLimitMs: ms ?? (seconds === null ? null : Math.round(seconds * 1000)),
    memoryLimitMb: limitOf(meta.memoryLimitMb) ?? limitOf(meta.memoryLimit),
  }
}

export interface TestCase {
  stdin?: string | null
  input?: string | null
  expected?: string | null
  output?: string | null
  hidden?: unknown
}

export interface TestsBlock {
  cases?: TestCase[]
  starter?: Record<string, string>
  hiddenInSidecar?: number
}

export interface McqBlock {
  options: string[]
  /** 0-based index of the correct option; null when the document names none. */
  answer: number | null
}

export interface NumericAnswer {
  value: number
  tolerance: number
  unit: string
  aliases: string[]
}

export interface QuestionSections {
  statement: string
  hints: string[]
  solution: string
  editorial: string
  rubric: string
  expected: string
  tests: TestsBlock | null
  setup: string
  mcq: McqBlock | null
  numeric: NumericAnswer | null
}

const MARKER = /<!--\s*(HINTS|SOLUTION|EDITORIAL|TESTS|SETUP|MCQ|RUBRIC|EXPECTED|ANSWER)\s*-->/gi
const HINT_LINE = /^\s*(?:[-*]|\d+\.)\s+(.*)$/
const FENCE = '```'

function splitSections(body: string): { statement: string; sections: Map<string, string> } {
  const sections = new Map<string, string>()
  const marks = [...body.matchAll(MARKER)]
  if (marks.length === 0) return { statement: body.trim(), sections }
  marks.forEach((mark, i) => {
    const start = mark.index + mark[0].length
    const end = i + 1 < marks.length ? marks[i + 1].index : body.length
    sections.set(mark[1].toUpperCase(), body.slice(start, end).trim())
  })
  return { statement: body.slice(0, marks[0].index).trim(), sections }
}

function jsonText(section: string): string {
  const open = section.indexOf(FENCE)
  const close = open < 0 ? -1 : section.indexOf(FENCE, open + FENCE.length)
  if (close < 0) return section
  return section.slice(open + FENCE.length, close).replace(/^json\s*/i, '')
}

function readJson(name: string, section: string | undefined): unknown {
  if (!section) return null
  try {
    return JSON.parse(jsonText(section)) as unknown
  } catch (e) {
    console.error(`[contentParse] bad ${name} json:`, e)
    return null
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function readHints(section: string | undefined): string[] {
  if (!section) return []
  const hints = section
    .split('\n')
    .map((line) => HINT_LINE.exec(line))
    .filter((m): m is RegExpExecArray => m !== null)
    .map((m) => m[1].trim())
  return hints.length > 0 ? hints : [section]
}

function readSetup(section: string | undefined): string {
  if (!section) return ''
  const fenced = /```[^\n]*\n([\s\S]*?)```/.exec(section)
  return (fenced ? fenced[1] : section).trim()
}

const CASE_TEXTS = ['stdin', 'input', 'expected', 'output'] as const

/** An object whose input and output fields, where present, are texts (or null). */
function isTestCase(value: unknown): value is TestCase {
  return isObject(value) && CASE_TEXTS.every((key) => value[key] == null || typeof value[key] === 'string')
}

/**
 * The cases of a TESTS block or a side file. An entry that is not a case (null, a number, a case
 * whose input is not text) is dropped here, so that no page that lists, runs or submits the cases
 * trips over it.
 */
export function testCasesOf(cases: unknown): TestCase[] {
  return Array.isArray(cases) ? cases.filter(isTestCase) : []
}

function starterOf(value: unknown): Record<string, string> {
  if (!isObject(value)) return {}
  return Object.fromEntries(
    Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'),
  )
}

function readTests(parsed: unknown): TestsBlock | null {
  if (parsed === null) return null
  // valid JSON of the wrong shape is readable but holds no cases
  if (!isObject(parsed)) return {}
  const block: TestsBlock = {}
  if (parsed.cases !== undefined) block.cases = testCasesOf(parsed.cases)
  if (parsed.starter !== undefined) block.starter = starterOf(parsed.starter)
  const sidecar = Number(parsed.hiddenInSidecar)
  if (parsed.hiddenInSidecar !== undefined && Number.isFinite(sidecar)) block.hiddenInSidecar = sidecar
  return block
}

function readMcq(parsed: unknown): McqBlock | null {
  if (!isObject(parsed)) return null
  return {
    options: Array.isArray(parsed.options) ? parsed.options.map(String) : [],
    answer: typeof parsed.answer === 'number' ? parsed.answer : null,
  }
}

function readNumeric(parsed: unknown): NumericAnswer | null {
  if (!isObject(parsed)) return null
  const value = typeof parsed.value === 'number' ? parsed.value : Number(parsed.value)
  if (!Number.isFinite(value)) return null
  return {
    value,
    tolerance: parsed.tolerance === undefined || parsed.tolerance === null ? 0 : Number(parsed.tolerance),
    unit: parsed.unit === undefined || parsed.unit === null ? '' : String(parsed.unit),
    aliases: Array.isArray(parsed.aliases) ? parsed.aliases.map(String) : [],
  }
}

export function parseQuestionSections(body: string): QuestionSections {
  // a document without front matter reaches here with its own line ends; the hint and fence readers
  // work on LF lines
  const { statement, sections } = splitSections(body.replace(/\r\n?/g, '\n'))
  const solution = sections.get('SOLUTION') ?? ''
  return {
    statement,
    hints: readHints(sections.get('HINTS')),
    solution,
    editorial: sections.get('EDITORIAL') ?? '',
    rubric: sections.get('RUBRIC') ?? '',
    expected: sections.get('EXPECTED') || solution,
    tests: readTests(readJson('TESTS', sections.get('TESTS'))),
    setup: readSetup(sections.get('SETUP')),
    mcq: readMcq(readJson('MCQ', sections.get('MCQ'))),
    numeric: readNumeric(readJson('ANSWER', sections.get('ANSWER'))),
  }
}
