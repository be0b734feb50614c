// The integrity monitor's pure rules: which counter an event moves, how a paste is judged, how
// sure an external paste is, and which keys count as suspicious shortcuts.

import { emptyAntiCheat } from '@/assessments/attemptModel'
import type { ClipboardPolicy } from '@/assessments/policies'
import type { MonitorCounts } from './useIntegrityMonitor'

export const IDLE_LIMIT_MS = 30_000
export const IDLE_CHECK_MS = 5_000
export const SHORTCUT_REPEAT_MS = 5_000
/** A paste shorter than this is never taken for an external one. */
export const SHORT_PASTE_CHARS = 40
/** External pastes within this span count as recent. */
export const RECENT_PASTE_WINDOW_MS = 300_000

// the attempt's own counters, and those only the live monitor keeps
const { log, ...attemptCounters } = emptyAntiCheat()

export const ZERO_COUNTS: MonitorCounts = {
  ...attemptCounters,
  externalPastes: 0,
  blockedCount: 0,
  flaggedApps: 0,
  displayChanges: 0,
  shortcutCount: 0,
}

const COUNTER_OF: Readonly<Record<string, keyof MonitorCounts>> = {
  tab_switch: 'tabSwitches',
  blur: 'blurCount',
  copy: 'copyCount',
  cut: 'cutCount',
  paste: 'pasteCount',
  paste_external: 'pasteCount',
  paste_blocked: 'blockedCount',
  copy_blocked: 'blockedCount',
  idle: 'idleCount',
  shortcut: 'shortcutCount',
  app_flagged: 'flaggedApps',
  display_change: 'displayChanges',
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)

/** The counters after one event. */
export function countEvent(
  counts: MonitorCounts,
  event: { type: string; awayMs?: number; idleMs?: number },
): MonitorCounts {
  const next = { ...counts }
  const counter = Object.hasOwn(COUNTER_OF, event.type) ? COUNTER_OF[event.type] : undefined
  if (counter) next[counter] += 1
  if (event.type === 'paste_external') next.externalPastes += 1
  if ((event.type === 'tab_return' || event.type === 'focus') && finite(event.awayMs)) next.awayMs += event.awayMs
  if (event.type === 'idle' && finite(event.idleMs)) next.idleMs += event.idleMs
  return next
}

/** What a clipboard policy blocks; "allow" and "warn" block nothing. */
export function clipboardBlocks(policy: ClipboardPolicy | string | undefined) {
  return {
    externalPaste: policy === 'restrict-external' || policy === 'restrict-copy-and-external',
    statementCopy: policy === 'restrict-copy-and-external',
  }
}

/**
 * How sure the monitor is that a paste came from outside: more for longer text, for a paste soon
 * after a return to the exam and for repeated external pastes. Rounded to four places, the
 * precision the event chain keeps.
 */
export function externalPasteConfidence(chars: number, sinceReturnMs: number | null, recentPastes: number): number {
  let confidence = 0.4 + Math.min(0.4, chars / 2500)
  if (sinceReturnMs !== null && sinceReturnMs < 15_000) confidence += 0.1
  if (recentPastes >= 2) confidence += 0.05
  return Math.round(Math.min(0.95, confidence) * 10_000) / 10_000
}

/** The name a suspicious shortcut is reported under, or null for any other key. */
export function shortcutName(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey' | 'altKey'>): string | null {
  if (event.key === 'PrintScreen' || event.key === 'F12') return event.key
  if (event.ctrlKey && event.shiftKey && !event.altKey) {
    const letter = event.key.toUpperCase()
    if (letter === 'I' || letter === 'J' || letter === 'C') return `Ctrl+Shift+${letter}`
  }
  return null
}
