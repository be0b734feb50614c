// Integrity penalties: repeated violations of one kind turn into a percentage taken off the score.
// The first few of each category are free warnings, nothing deducts within the grace period after
// the first event or below the minimum confidence, each further violation weighs more than the one
// before (less again after a quiet spell), doubtful ones count half, and every category as well as
// the total has a ceiling. Pure: the same events and policy always give the same figures.

import { asRecord } from '@/core/record'
import type { IntegrityPolicy, PenaltyCategory } from '../policies'

export interface PenaltySettings {
  enabled: boolean
  maxTotalPct: number
  graceMs: number
  minConfidence: number
  fullConfidence: number
  decayAfterMs: number
  categories: Record<string, PenaltyCategory>
}

const category = (
  label: string,
  types: string[],
  freeWarnings: number,
  basePct: number,
  escalation: number,
  maxPct: number,
): PenaltyCategory => ({ label, types, freeWarnings, basePct, escalation, maxPct })

/** The categories a policy starts from, in the order that settles a type named twice. */
export const DEFAULT_PENALTY_CATEGORIES: Readonly<Record<string, PenaltyCategory>> = {
  app_switch: category('App / tab switching', ['tab_switch', 'blur'], 4, 2, 0.5, 20),
  external_paste: category('External paste', ['paste_external', 'paste_blocked'], 1, 5, 1, 30),
  flagged_app: category('Restricted application', ['app_flagged'], 1, 5, 0.5, 25),
  face_absent: category('Face not visible', ['vision_face_lost', 'vision_extended_absence'], 3, 3, 0.5, 20),
  multiple_faces: category(
    'Multiple people',
    ['vision_multiple_faces', 'vision_multiple_faces_sustained'],
    1,
    6,
    1,
    30,
  ),
  looking_away: category(
    'Looking away',
    ['vision_looking_away', 'vision_looking_away_sustained', 'vision_head_movement'],
    5,
    2,
    0.4,
    15,
  ),
  looking_down: category(
    'Looking down (prolonged)',
    ['vision_looking_down', 'vision_looking_down_sustained'],
    3,
    3,
    0.6,
    20,
  ),
  looking_up: category('Looking up (prolonged)', ['vision_looking_up', 'vision_looking_up_sustained'], 6, 1.5, 0.3, 10),
  looking_sideways: category(
    'Looking sideways (prolonged)',
    ['vision_looking_sideways', 'vision_looking_sideways_sustained'],
    4,
    2.5,
    0.5,
    18,
  ),
  camera_obstruction: category(
    'Camera obstruction / loss',
    ['vision_camera_covered', 'vision_camera_disconnected', 'vision_camera_permission_revoked', 'vision_camera_frozen'],
    1,
    5,
    0.75,
    25,
  ),
  device_in_view: category(
    'Phone / second screen in view',
    ['vision_phone_detected', 'vision_phone_in_hand', 'vision_screen_detected', 'vision_book_detected'],
    1,
    6,
    1,
    30,
  ),
}

const num = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback

/** A category of the policy over its default (an unknown key over nothing); damaged fields keep the default. */
function mergeCategory(base: PenaltyCategory | undefined, given: Record<string, unknown>): PenaltyCategory {
  const types = Array.isArray(given.types) ? given.types.filter((t): t is string => typeof t === 'string') : null
  return {
    label: typeof given.label === 'string' ? given.label : (base?.label ?? ''),
    types: types ?? [...(base?.types ?? [])],
    freeWarnings: num(given.freeWarnings, base?.freeWarnings ?? 0),
    basePct: num(given.basePct, base?.basePct ?? 0),
    escalation: num(given.escalation, base?.escalation ?? 0),
    maxPct: num(given.maxPct, base?.maxPct ?? 100),
  }
}

/** The penalty settings of a resolved policy: its `penalties` over the defaults. */
export function penaltySettings(policy: Pick<IntegrityPolicy, 'penalties'> | null | undefined): PenaltySettings {
  const given = asRecord(policy?.penalties) ?? {}
  const categories: Record<string, PenaltyCategory> = { ...DEFAULT_PENALTY_CATEGORIES }
  for (const [key, value] of Object.entries(asRecord(given.categories) ?? {})) {
    const record = asRecord(value)
    if (record) categories[key] = mergeCategory(Object.hasOwn(categories, key) ? categories[key] : undefined, record)
  }
  return {
    enabled: given.enabled === true,
    maxTotalPct: num(given.maxTotalPct, 100),
    graceMs: num(given.graceMs, 60_000),
    minConfidence: num(given.minConfidence, 0.55),
    fullConfidence: num(given.fullConfidence, 0.75),
    decayAfterMs: num(given.decayAfterMs, 300_000),
    categories,
  }
}

export type WarningReason = 'free_warning' | 'grace_period' | 'low_confidence'

export interface PenaltyInputEvent {
  ts: number
  type: string
  confidence?: number | null
}

export interface PenaltyEvent {
  ts: number
  type: string
  warning: boolean
  reason: WarningReason | null
  confidence: number
  occurrence: number
  deductionPct: number
}

export interface PenaltyCategoryResult {
  key: string
  label: string
  count: number
  freeWarnings: number
  freeUsed: number
  penalizedCount: number
  deductionPct: number
  events: PenaltyEvent[]
}

export interface PenaltyResult {
  enabled: boolean
  categories: PenaltyCategoryResult[]
  totalPct: number
  cappedTotalPct: number
  maxTotalPct: number
}

const round1 = (value: number) => Math.round(value * 10) / 10

interface CategoryState {
  result: PenaltyCategoryResult
  level: number
  lastTs: number | null
  deducted: number
}

/** The deductions the events earn under a policy's penalty settings. */
export function computePenalties(
  events: readonly PenaltyInputEvent[],
  policy: Pick<IntegrityPolicy, 'penalties'> | null | undefined,
): PenaltyResult {
  const settings = penaltySettings(policy)
  const categoryOf = new Map<string, string>()
  for (const [key, cat] of Object.entries(settings.categories)) for (const type of cat.types) categoryOf.set(type, key)

  const sorted = events
    .filter((e) => typeof e.ts === 'number' && Number.isFinite(e.ts))
    .map((e, index) => ({ e, index }))
    .sort((a, b) => a.e.ts - b.e.ts || a.index - b.index)
    .map(({ e }) => e)
  const firstTs = sorted.length > 0 ? sorted[0].ts : 0
  const states = new Map<string, CategoryState>()

  for (const event of sorted) {
    const key = categoryOf.get(event.type)
    if (key === undefined) continue
    const cat = settings.categories[key]
    let state = states.get(key)
    if (!state) {
      state = {
        result: {
          key,
          label: cat.label,
          count: 0,
          freeWarnings: cat.freeWarnings,
          freeUsed: 0,
          penalizedCount: 0,
          deductionPct: 0,
          events: [],
        },
        level: 0,
        lastTs: null,
        deducted: 0,
      }
      states.set(key, state)
    }
    if (state.lastTs !== null && settings.decayAfterMs > 0) {
      const quiet = Math.floor((event.ts - state.lastTs) / settings.decayAfterMs)
      state.level = Math.max(0, state.level - Math.max(0, quiet))
    }
    state.lastTs = event.ts
    state.result.count += 1
    const occurrence = state.result.count
    const confidence = typeof event.confidence === 'number' && Number.isFinite(event.confidence) ? event.confidence : 1

    let reason: WarningReason | null = null
    if (occurrence <= cat.freeWarnings) reason = 'free_warning'
    else if (event.ts - firstTs <= settings.graceMs) reason = 'grace_period'
    else if (confidence < settings.minConfidence) reason = 'low_confidence'

    let deductionPct = 0
    if (reason === null) {
      state.level += 1
      let pct = cat.basePct * (1 + (state.level - 1) * cat.escalation)
      if (confidence < settings.fullConfidence) pct /= 2
      pct = Math.max(0, Math.min(pct, cat.maxPct - state.deducted))
      deductionPct = round1(pct)
      state.deducted = round1(state.deducted + deductionPct)
      state.result.penalizedCount += 1
    }
    state.result.events.push({
      ts: event.ts,
      type: event.type,
      warning: reason !== null,
      reason,
      confidence,
      occurrence,
      deductionPct,
    })
  }

  const categories = [...states.values()].map(({ result, deducted }) => ({
    ...result,
    freeUsed: Math.min(result.count, result.freeWarnings),
    deductionPct: round1(deducted),
  }))
  const totalPct = round1(categories.reduce((sum, c) => sum + c.deductionPct, 0))
  return {
    enabled: settings.enabled,
    categories,
    totalPct,
    cappedTotalPct: round1(Math.min(totalPct, settings.maxTotalPct)),
    maxTotalPct: settings.maxTotalPct,
  }
}

export interface ScoreAfterPenalties {
  rawScore: number
  maxScore: number
  deductedMarks: number
  finalScore: number
  rawPct: number
  finalPct: number
}

/** The score with the capped deduction taken off, never below 0. */
export function scoreAfterPenalties(score: number, maxScore: number, cappedTotalPct: number): ScoreAfterPenalties {
  const deducted = (cappedTotalPct / 100) * maxScore
  const final = Math.max(0, score - deducted)
  const pct = (value: number) => (maxScore > 0 ? Math.round((value / maxScore) * 100) : 0)
  return {
    rawScore: round1(score),
    maxScore: round1(maxScore),
    deductedMarks: round1(deducted),
    finalScore: round1(final),
    rawPct: pct(score),
    finalPct: pct(final),
  }
}
