// The page-side question model. Every page that lists, shows, runs or grades a question builds it
// here, from a stored row, so the documents' reading rules live in one place.

import {
  normalizeQuestionMeta,
  parseFrontmatter,
  parseQuestionSections,
  questionLimits,
  type Meta,
  type QuestionMeta,
  type QuestionSections,
  type TestCase,
} from './frontmatter'

export const DEFAULT_LANGUAGES = [
  'c',
  'cpp17',
  'cpp20',
  'python',
  'pypy3',
  'pypy3_64',
  'java',
  'javascript',
  'typescript',
  'go',
  'rust',
  'kotlin',
] as const

/** An explicit list wins even when empty ("[]"): such a question is not meant to be coded. */
export function questionLanguages(meta: Meta): string[] {
  const value = meta.languages
  if (value === undefined || value === '') return [...DEFAULT_LANGUAGES]
  return (Array.isArray(value) ? value : [value]).filter((id) => id !== '')
}

export interface QuestionListItem extends QuestionMeta {
  section: string
  slug: string
  title: string
  notesFile: string | null
}

export interface Question extends QuestionListItem, Omit<QuestionSections, 'tests'> {
  languages: string[]
  starter: Record<string, string>
  tests: TestCase[]
  visibleTests: TestCase[]
  hiddenTests: TestCase[]
  hiddenInSidecar: number
  timeLimitMs: number | null
  memoryLimitMb: number | null
}

function nonEmptyText(value: Meta[string] | undefined): string | null {
  if (value === undefined) return null
  const text = Array.isArray(value) ? value.join(', ') : value
  return text === '' ? null : text
}

function listItem(section: string, slug: string, meta: Meta): QuestionListItem {
  return {
    section,
    slug,
    title: nonEmptyText(meta.title) ?? slug,
    ...normalizeQuestionMeta(meta),
    notesFile: nonEmptyText(meta.notes),
  }
}

export function toListItem(section: string, row: { slug: string; frontmatter?: string | null }): QuestionListItem {
  return listItem(section, row.slug, parseFrontmatter(row.frontmatter ?? '').meta)
}

export function toQuestion(section: string, row: { slug: string; body: string }): Question {
  const { meta, body } = parseFrontmatter(row.body)
  const sections = parseQuestionSections(body)
  const cases = Array.isArray(sections.tests?.cases) ? sections.tests.cases : []
  return {
    ...listItem(section, row.slug, meta),
    ...sections,
    languages: questionLanguages(meta),
    starter: sections.tests?.starter ?? {},
    tests: cases,
    visibleTests: cases.filter((c) => !c.hidden),
    hiddenTests: cases.filter((c) => Boolean(c.hidden)),
    hiddenInSidecar: sections.tests?.hiddenInSidecar ?? 0,
    ...questionLimits(meta),
  }
}
