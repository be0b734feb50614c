// Debouncing of per-sample findings: a condition must hold for a while before it counts as begun
// or ended, so one missed detection neither starts nor ends a spell.

import { EVENT_CATALOGUE } from '@/assessments/policies'
import type { TrackerTiming } from './settings'

export type TrackerChange = 'onset' | 'clear' | 'sustain' | null

export class HysteresisTracker {
  /** The committed state. */
  active = false
  /** How long the last true spell lasted, set on each "clear". */
  lastDurationMs = 0
  private spellStart = 0
  private pendingSince: number | null = null
  private sustained = false
  private samples: { t: number; value: boolean }[] = []
  private readonly timing: TrackerTiming
  private readonly windowMs: number

  constructor(timing: TrackerTiming, windowMs: number) {
    this.timing = timing
    this.windowMs = windowMs
  }

  update(condition: boolean, now: number): TrackerChange {
    this.samples.push({ t: now, value: condition })
    while (this.samples.length > 0 && this.samples[0].t < now - this.windowMs) this.samples.shift()
    if (condition !== this.active) {
      // The wait starts with the first sample that disagrees and restarts whenever one agrees again.
      if (this.pendingSince === null) this.pendingSince = now
      const wait = condition ? this.timing.enter : this.timing.exit
      if (now - this.pendingSince < wait) return null
      const changedAt = this.pendingSince
      this.pendingSince = null
      this.active = condition
      if (condition) {
        // A spell runs from the moment the condition began, not from when it was confirmed.
        this.spellStart = changedAt
        this.sustained = false
        return 'onset'
      }
      this.lastDurationMs = changedAt - this.spellStart
      return 'clear'
    }
    this.pendingSince = null
    const sustain = this.timing.sustain
    if (this.active && sustain !== undefined && !this.sustained && now - this.spellStart >= sustain) {
      this.sustained = true
      return 'sustain'
    }
    return null
  }

  /** How long the current true spell has lasted (0 when the state is false). */
  heldMs(now: number): number {
    return this.active ? now - this.spellStart : 0
  }

  /** Share of the window's samples that agree with the committed state; 1 with none. */
  stability(): number {
    if (this.samples.length === 0) return 1
    return this.samples.filter((s) => s.value === this.active).length / this.samples.length
  }
}

const clamp = (value: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, value))
export const round = (value: number, decimals: number) => {
  const f = 10 ** decimals
  return Math.round(value * f) / f
}

export const ESCALATION_MS = 8000

/** Confidence of a camera event from its catalogue confidence, the detection quality, how long the
 *  condition held and how steady the tracker was. */
export function eventConfidence(
  type: string,
  quality: number,
  durationMs: number,
  stability: number,
  escalationMs = ESCALATION_MS,
): number {
  const base = EVENT_CATALOGUE[type]?.confidence ?? 0.5
  const q = 0.55 + 0.45 * clamp(quality, 0, 1)
  const d = 1 + 0.3 * Math.min(1, Math.max(0, durationMs) / escalationMs)
  const s = 0.6 + 0.4 * clamp(stability, 0, 1)
  return round(clamp(base * q * d * s, 0.1, 0.97), 2)
}
