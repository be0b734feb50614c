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
