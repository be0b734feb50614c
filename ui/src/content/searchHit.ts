// How a full-text hit reads on the pages: the question's title and the app's own words for a query
// the index cannot read. A hit may name its question only by slug (the index keeps slugs in its title
// column), so the title is looked for in the hit's front matter before the slug is made readable.

import { errorText } from '@/core/errorText'
import { parseFrontmatter } from './frontmatter'

export interface SearchHitFields {
  slug: string
  title?: string | null
  frontmatter?: string | null
}

/** "arrays/two-sum" → "Two sum": the last part of the slug, in words. */
function readableSlug(slug: string): string {
  const words = (slug.split('/').pop() ?? '').replace(/[-_]+/g, ' ').trim()
  return words === '' ? slug : words.charAt(0).toUpperCase() + words.slice(1)
}

export function searchHitTitle(hit: SearchHitFields): string {
  const given = typeof hit.title === 'string' ? hit.title.trim() : ''
  if (given !== '' && given !== hit.slug) return given
  const meta = parseFrontmatter(typeof hit.frontmatter === 'string' ? hit.frontmatter : '').meta.title
  const title = (Array.isArray(meta) ? meta.join(', ') : (meta ?? '')).trim()
  return title !== '' ? title : readableSlug(hit.slug)
}

export const SEARCH_QUERY_UNREADABLE =
  'The search could not read that query — close its quotation marks and brackets, or search for plain words.'

// what the full-text index says of a query it cannot parse
const INDEX_SYNTAX = /fts5|syntax error|unterminated string|no such column|unknown special query/i

/** The text a failed search shows: the app's sentence for an unreadable query, else the error's own. */
export function searchErrorText(error: unknown): string {
  const text = errorText(error)
  return INDEX_SYNTAX.test(text) ? SEARCH_QUERY_UNREADABLE : text
}
