// What a bank's workspace looks like: its record (title, which runner), the kinds of answer pane a
// question gets, its tabs, and the browser-local keys of the per-question records.

import type { Question } from '@/content'

export interface SectionRecord {
  key: string
  title: string
  runner: boolean
  runnerKind: 'code' | 'sql'
  showLimits: boolean
  basePath: string
}

const KNOWN: Record<string, Omit<SectionRecord, 'key' | 'basePath'>> = {
  dsa: { title: 'Company Interview Archive', runner: true, runnerKind: 'code', showLimits: true },
  cp: { title: 'CP Sheet', runner: true, runnerKind: 'code', showLimits: false },
  cs: { title: 'CS Fundamentals', runner: false, runnerKind: 'code', showLimits: true },
  'dsa-technical': { title: 'DSA Technical', runner: false, runnerKind: 'code', showLimits: true },
  aptitude: { title: 'Aptitude', runner: false, runnerKind: 'code', showLimits: true },
  'sql-practice': { title: 'SQL Practice', runner: true, runnerKind: 'sql', showLimits: true },
}

export function sectionRecord(key: string): SectionRecord {
  const known = KNOWN[key] ?? { title: key, runner: false, runnerKind: 'code', showLimits: true }
  return { key, basePath: `/section/${key}`, ...known }
}

export interface WorkspaceKinds {
  hasRunner: boolean
  aptitudePanel: boolean
  conceptPanel: boolean
  sidePanel: boolean
  assistantTab: boolean
}

type KindsQuestion = Pick<Question, 'mcq' | 'numeric' | 'evaluationMethod'>

export function workspaceKinds(section: SectionRecord, q: KindsQuestion): WorkspaceKinds {
  const hasRunner = section.runner
  const aptitudePanel = section.key === 'aptitude' && Boolean(q.mcq || q.numeric)
  const conceptPanel = q.evaluationMethod === 'ai' || q.evaluationMethod === 'ai-sql'
  return {
    hasRunner,
    aptitudePanel,
    conceptPanel,
    sidePanel: !hasRunner && (aptitudePanel || conceptPanel || Boolean(q.mcq)),
    // the code runner carries an assistant of its own
    assistantTab: !(hasRunner && section.runnerKind === 'code'),
  }
}

export type TabId = 'description' | 'hints' | 'solution' | 'editorial' | 'notes' | 'ai'

export function workspaceTabs(
  section: SectionRecord,
  q: KindsQuestion & Pick<Question, 'hints' | 'editorial'>,
): { id: TabId; label: string }[] {
  const kinds = workspaceKinds(section, q)
  const tabs: { id: TabId; label: string }[] = [
    { id: 'description', label: kinds.hasRunner ? 'Description' : 'Question' },
  ]
  if (q.hints.length > 0) tabs.push({ id: 'hints', label: 'Hints' })
  tabs.push({ id: 'solution', label: 'Solution' })
  if (q.editorial.trim() !== '') tabs.push({ id: 'editorial', label: 'Editorial' })
  tabs.push({ id: 'notes', label: 'My Notes' })
  if (kinds.assistantTab) tabs.push({ id: 'ai', label: 'AI Coach' })
  return tabs
}

export { parseReveal, qnotesKey, revealKey, type Reveal } from '@/core/questionRecords'

/** The error shown in place of the workspace. */
export const loadErrorText = (error: unknown) => {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error)
  return /no rows/i.test(text) ? "This question isn't available in this section." : text
}

/** The neighbours of a slug in the bank's list; none at the ends or when the slug is not listed. */
export function neighbours<T extends { slug: string }>(list: T[], slug: string) {
  const index = list.findIndex((q) => q.slug === slug)
  return {
    index,
    previous: index > 0 ? list[index - 1] : null,
    next: index >= 0 && index < list.length - 1 ? list[index + 1] : null,
  }
}

// Alt+arrow navigation is for the page, not for someone typing.
export { isTypingTarget } from '@/core/typingTarget'
