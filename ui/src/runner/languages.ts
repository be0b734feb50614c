// The one table of programming languages the pages offer: labels, picker groups, editor modes,
// comment tokens and whether this machine can run them. The availability flags start from what a
// typical machine has and are refreshed once from the toolchain probe when the application starts;
// pages read the table when they render.

import { invoke } from '@/core/ipc'
import type { ToolchainLanguage } from './commands'

export interface LanguageInfo {
  label: string
  /** Editor mode of the code editor. */
  cm: string
  /** Line-comment token. */
  comment: string
  /** Picker group label. */
  group: string
  available: boolean
}

const TABLE: [string, Omit<LanguageInfo, 'available'>, boolean][] = [
  ['c', { label: 'C (GCC)', cm: 'c', comment: '//', group: 'C / C++' }, false],
  ['cpp17', { label: 'C++17 (GCC)', cm: 'cpp', comment: '//', group: 'C / C++' }, true],
  ['cpp20', { label: 'C++20 (GCC)', cm: 'cpp', comment: '//', group: 'C / C++' }, false],
  ['cpp23', { label: 'C++23 (GCC)', cm: 'cpp', comment: '//', group: 'C / C++' }, false],
  ['python', { label: 'Python 3', cm: 'python', comment: '#', group: 'Python' }, true],
  ['pypy3', { label: 'PyPy3', cm: 'python', comment: '#', group: 'Python' }, true],
  ['pypy3_64', { label: 'PyPy3 (64-bit)', cm: 'python', comment: '#', group: 'Python' }, false],
  ['java', { label: 'Java', cm: 'java', comment: '//', group: 'Java' }, true],
  [
    'javascript',
    { label: 'JavaScript (Node)', cm: 'javascript', comment: '//', group: 'JavaScript / TypeScript' },
    true,
  ],
  ['typescript', { label: 'TypeScript', cm: 'javascript', comment: '//', group: 'JavaScript / TypeScript' }, false],
  ['go', { label: 'Go', cm: 'go', comment: '//', group: 'Go' }, false],
  ['rust', { label: 'Rust', cm: 'rust', comment: '//', group: 'Rust' }, false],
  ['kotlin', { label: 'Kotlin', cm: 'kotlin', comment: '//', group: 'Kotlin' }, false],
  // kept for questions and old submissions that name it; never offered by default
  ['cpp', { label: 'C++ (GCC)', cm: 'cpp', comment: '//', group: 'C / C++' }, false],
]

/** Language key → its entry, in picker order. */
export const languages: Record<string, LanguageInfo> = Object.fromEntries(
  TABLE.map(([key, info, available]) => [key, { ...info, available }]),
)

/** The language keys each detected toolchain serves. */
export const toolchainLanguages: Record<ToolchainLanguage, string[]> = {
  c: ['c'],
  cpp: ['cpp', 'cpp17', 'cpp20', 'cpp23'],
  python: ['python'],
  pypy3: ['pypy3', 'pypy3_64'],
  javascript: ['javascript'],
  typescript: ['typescript'],
  java: ['java'],
  go: ['go'],
  rust: ['rust'],
  kotlin: ['kotlin'],
}

export const pickerLanguageKeys: string[] = Object.keys(languages).filter((key) => key !== 'cpp')

/** Resets every flag to its default; the tests start each case from here. */
export function resetLanguageAvailability(): void {
  for (const [key, , available] of TABLE) languages[key].available = available
}

/** Reads the toolchain probe once; a failed probe keeps the defaults. Never rejects. */
export async function refreshLanguageAvailability(): Promise<void> {
  try {
    const status = await invoke('detect_toolchains', {})
    for (const [toolchain, keys] of Object.entries(toolchainLanguages)) {
      const found = status?.[toolchain as ToolchainLanguage]?.available === true
      for (const key of keys) if (languages[key]) languages[key].available = found
    }
  } catch (error) {
    console.warn('[languages] toolchain detection failed — keeping defaults:', error)
  }
}

export function languageGroup(key: string): string {
  const info = languages[key]
  return info?.group || info?.label || key
}

/** The keys under their picker group labels, groups in order of first appearance. */
export function languageGroups(keys: readonly string[]): (readonly [string, string[]])[] {
  const byGroup = new Map<string, string[]>()
  for (const key of keys) {
    const group = languageGroup(key)
    const members = byGroup.get(group)
    if (members) members.push(key)
    else byGroup.set(group, [key])
  }
  return [...byGroup.entries()]
}

export function languageLabel(key: string): string {
  return languages[key]?.label ?? key
}

export function starterComment(key: string): string {
  return `${languages[key]?.comment ?? '//'} Start writing your code from here\n\n`
}

export function defaultLanguage(question: { languages?: string[] | null } | null | undefined): string {
  const listed = question?.languages
  const keys = Array.isArray(listed) && listed.length > 0 ? listed : pickerLanguageKeys
  return keys.find((key) => languages[key]?.available) ?? 'cpp17'
}

/** The page's twin of the native normaliser; also drops other trailing white space (e.g. U+00A0). */
export function normalizeOutput(text: string | null | undefined): string {
  return (text ?? '')
    .replace(/\r/g, '')
    .split('\n')
    .map((line) => line.replace(/\s+$/, ''))
    .join('\n')
    .replace(/^\n+|\n+$/g, '')
}
