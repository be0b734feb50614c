import type { IntegrityPolicy } from '@/assessments/policies'

/** An integrity event as the monitor builds, counts and logs it. */
export interface MonitorEvent {
  type: string
  t: number
  detail: Record<string, unknown>
  severity: string
  confidence: number
  awayMs?: number
  idleMs?: number
}

/** The event as handed to the page, with the catalogue's warning text when it has one. */
export type MonitorEventWithWarning = MonitorEvent & { warn?: string | null }

export interface MonitorCounts {
  tabSwitches: number
  blurCount: number
  copyCount: number
  pasteCount: number
  cutCount: number
  idleCount: number
  awayMs: number
  idleMs: number
  externalPastes: number
  blockedCount: number
  flaggedApps: number
  displayChanges: number
  shortcutCount: number
}

export interface MonitorOptions {
  active: boolean
  attemptId: string | undefined
  policy: IntegrityPolicy
  onEvent(event: MonitorEventWithWarning): void
  ignoreIdle: boolean
}

export interface IntegrityMonitor {
  counts: MonitorCounts
  risk: { score: number; level: string }
  /** Entry point for other sources (the webcam): type, detail, confidence, evidence image bytes. */
  report(type: string, detail?: Record<string, unknown>, confidence?: number, evidence?: Uint8Array | null): void
  /**
   * Stops taking observations and resolves once every log and evidence call already made has
   * settled (errors ignored). The session stays open.
   */
  quiesce(): Promise<void>
  /** Takes observations again in the same session after a quiesce. */
  resume(): void
}

export function useIntegrityMonitor(options: MonitorOptions): IntegrityMonitor {
  void options
  throw new Error('not built')
}
