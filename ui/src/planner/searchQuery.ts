// What the header's search box sends to the full-text index, and where its matches lead.

import { normalizeQuestionMeta, parseFrontmatter, searchHitTitle } from '@/content'
import { readableTone } from '@/core/tone'

/**
 * Every word of `text` as a quoted prefix term ("two"* "sum"*): all must match the start of a word,
 * and the quotes make every other character literal. Quote characters are dropped, so no input can
 * break the query syntax.
 */
export function buildSearchQuery(text: string): string {
  return text
    .trim()
    .replace(/["']/g, '')
    .split(/\s+/)
    .filter((piece) => piece !== '')
    .map((piece) => `"${piece}"*`)
    .join(' ')
}

export interface SearchRow {
  slug: string
  section: string
  title?: string | null
  frontmatter?: string | null
  snippet?: string
}

export interface SearchMatch {
  slug: string
  section: string
  title: string
  difficulty?: string
  topic?: string
}

export function toSearchMatch(row: SearchRow): SearchMatch {
  const match: SearchMatch = { slug: row.slug, section: row.section, title: searchHitTitle(row) }
  try {
    const meta = normalizeQuestionMeta(parseFrontmatter(row.frontmatter ?? '').meta)
    match.difficulty = meta.difficulty
    match.topic = meta.topic
  } catch {
    // an unreadable front matter leaves the match without difficulty and topic
  }
  return match
}

export function searchTarget(match: { section: string; slug: string }): string {
  return match.section === 'cp' ? `/cp-sheet/${match.slug}` : `/section/${match.section}/${match.slug}`
}

export const SEARCH_SECTION_BADGES: Record<string, { label: string; color: string }> = {
  dsa: { label: 'DSA', color: '#4F6BFF' },
  'dsa-technical': { label: 'DSA-T', color: '#7C3AED' },
  cs: { label: 'CS', color: '#7C3AED' },
  aptitude: { label: 'Apt', color: '#0891B2' },
  'sql-practice': { label: 'SQL', color: '#059669' },
  cp: { label: 'CP', color: '#D97706' },
}

/** A section's badge: its label, its colour as text (readable in either theme) and its tint. */
export function sectionBadge(section: string): { label: string; color: string; background: string } {
  const badge = SEARCH_SECTION_BADGES[section] ?? { label: section, color: '#4F6BFF' }
  return { label: badge.label, color: readableTone(badge.color), background: badge.color + '22' }
}

const DIFFICULTY_CHIPS: Record<string, { background: string; color: string }> = {
  Easy: { background: 'rgba(5,150,105,.12)', color: '#059669' },
  Medium: { background: 'rgba(217,119,6,.12)', color: '#D97706' },
  Hard: { background: 'rgba(220,38,38,.12)', color: '#DC2626' },
}

export function difficultyChip(difficulty?: string): { label: string; background: string; color: string } {
  const colors = (difficulty && DIFFICULTY_CHIPS[difficulty]) || DIFFICULTY_CHIPS.Medium
  return { label: difficulty ?? 'Med', background: colors.background, color: readableTone(colors.color) }
}

export const DROPDOWN_GAP = 6
const EDGE = 12

/** The drop-down's fixed position for a box at `rect` in a window `windowWidth` wide. */
export function dropdownPlacement(rect: { left: number; bottom: number; width: number }, windowWidth: number) {
  const width = Math.min(Math.max(rect.width, 380), Math.min(480, windowWidth - 24))
  const left = Math.min(Math.max(rect.left, EDGE), windowWidth - width - EDGE)
  return { top: rect.bottom + DROPDOWN_GAP, left, width }
}
