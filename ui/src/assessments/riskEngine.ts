// Turns a stream of integrity events into a risk score and level under one policy. Each event weighs
// its policy weight times its confidence, more when it repeats or follows a return to the exam, and
// less as it ages (half-life decay). Suspicious combinations add synthetic "correlation:<key>" events.
// The exam page feeds it live; the result page replays the stored chain into a frozen engine, which
// evaluates at the time of its last event so that a replay gives the same figure whenever it runs.

import { now as clockNow } from '@/core/clock'
import {
  CORRELATION_RULES,
  DEFAULT_COMBO_WINDOW_MS,
  DEFAULT_HALF_LIFE_MS,
  DEFAULT_THRESHOLDS,
  eventWeight,
  type CorrelationRule,
  type IntegrityPolicy,
  type PolicyThresholds,
} from './policies'

export type RiskLevel = 'low' | 'medium' | 'high' | 'critical'

export interface RiskEvent {
  type: string
  /** Epoch ms. */
  t: number
  detail?: unknown
  confidence?: number | null
  [other: string]: unknown
}

/** An event as the stored chain lists it, timed by `ts`. */
export interface StoredRiskEvent {
  type: string
  ts: number
  detail?: unknown
  confidence?: number | null
}

export interface ScoredEvent extends RiskEvent {
  /** Weight × confidence. */
  base: number
  /** Combo factor × repeat factor. */
  factor: number
  reasons: string[]
  label?: string
  synthetic?: true
}

export interface RiskEvaluation {
  score: number
  level: RiskLevel
}

export interface RiskContributor extends ScoredEvent {
  contribution: number
}

export interface RiskBreakdown extends RiskEvaluation {
  /** Undecayed sum. */
  raw: number
  /** How much ageing took off. */
  decayCredit: number
}

export interface RiskEngine {
  add(event: RiskEvent): RiskEvaluation
  evaluate(now?: number): RiskEvaluation
  topContributors(now?: number, count?: number): RiskContributor[]
  breakdown(now?: number): RiskBreakdown
  readonly events: readonly ScoredEvent[]
}

const REPEAT_WINDOW_MS = 600_000
const COMBO_TYPES = new Set(['paste_external', 'paste_blocked'])
const RETURN_TYPES = new Set(['tab_return', 'focus'])
const COMBO_REASON = 'shortly after returning from another app'
const REPEAT_REASON = 'repeated within 10 minutes'

type EnginePolicy = Partial<Pick<IntegrityPolicy, 'correlations' | 'decayHalfLifeMs' | 'comboWindowMs'>> & {
  weights?: Record<string, number>
  thresholds?: Partial<PolicyThresholds>
}

function positive(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback
}

/** The level a score reaches under thresholds (40/90/180 where a threshold is missing). */
export function riskLevel(score: number, thresholds?: Partial<PolicyThresholds> | null): RiskLevel {
  const limits = { ...DEFAULT_THRESHOLDS, ...thresholds }
  if (score >= limits.critical) return 'critical'
  if (score >= limits.high) return 'high'
  if (score >= limits.medium) return 'medium'
  return 'low'
}

/** Events of the list that lie 0..window ms before `t`. */
function within(events: readonly ScoredEvent[], t: number, windowMs: number): ScoredEvent[] {
  return events.filter((event) => t - event.t >= 0 && t - event.t <= windowMs)
}

function ruleFires(rule: CorrelationRule, events: readonly ScoredEvent[], current: ScoredEvent): boolean {
  const recent = within(events, current.t, rule.withinMs)
  if (rule.countOf !== undefined) {
    if (current.type !== rule.countOf) return false
    return recent.filter((event) => event.type === rule.countOf).length >= (rule.atLeast ?? 1)
  }
  const steps = rule.sequence ?? []
  if (steps.length === 0 || !steps[steps.length - 1].includes(current.type)) return false
  let step = 0
  for (const event of recent) {
    if (step < steps.length && steps[step].includes(event.type)) step += 1
  }
  return step >= steps.length - 1
}

export function createRiskEngine(policy: EnginePolicy, { frozen = false }: { frozen?: boolean } = {}): RiskEngine {
  const halfLife = positive(policy.decayHalfLifeMs, DEFAULT_HALF_LIFE_MS)
  const comboWindow = typeof policy.comboWindowMs === 'number' ? policy.comboWindowMs : DEFAULT_COMBO_WINDOW_MS
  const weights = { weights: policy.weights ?? {} }
  const events: ScoredEvent[] = []
  const firedAt = new Map<string, number>()

  const at = (now: number | undefined) => {
    if (frozen && events.length > 0) return events[events.length - 1].t
    return now ?? clockNow()
  }
  const contribution = (event: ScoredEvent, t: number) =>
    event.base * event.factor * Math.pow(0.5, Math.max(0, t - event.t) / halfLife)
  const decayedSum = (t: number) =>
    events.reduce((sum, event) => (event.base !== 0 ? sum + contribution(event, t) : sum), 0)

  const evaluate = (now?: number): RiskEvaluation => {
    const score = Math.round(decayedSum(at(now)))
    return { score, level: riskLevel(score, policy.thresholds) }
  }

  const add = (event: RiskEvent): RiskEvaluation => {
    const confidence = typeof event.confidence === 'number' ? event.confidence : 1
    const base = eventWeight(weights, event) * confidence
    const earlier = events.filter((e) => !e.synthetic)
    const combo =
      COMBO_TYPES.has(event.type) && within(earlier, event.t, comboWindow).some((e) => RETURN_TYPES.has(e.type))
        ? 1.5
        : 1
    const repeats = within(earlier, event.t, REPEAT_WINDOW_MS).filter((e) => e.type === event.type).length
    const repeat = Math.min(2, 1 + 0.2 * repeats)
    const reasons: string[] = []
    if (combo !== 1) reasons.push(COMBO_REASON)
    if (repeats > 0) reasons.push(REPEAT_REASON)
    const scored: ScoredEvent = { ...event, base, factor: combo * repeat, reasons }
    events.push(scored)

    if (policy.correlations !== false) {
      for (const rule of CORRELATION_RULES) {
        const last = firedAt.get(rule.key)
        if (last !== undefined && scored.t - last < rule.withinMs) continue
        if (!ruleFires(rule, events, scored)) continue
        firedAt.set(rule.key, scored.t)
        events.push({
          type: `correlation:${rule.key}`,
          label: rule.label,
          t: scored.t,
          confidence: 1,
          detail: {},
          base: rule.boost,
          factor: 1,
          reasons: [rule.explain],
          synthetic: true,
        })
      }
    }
    return evaluate(scored.t)
  }

  return {
    add,
    evaluate,
    topContributors(now?: number, count = 5) {
      const t = at(now)
      return events
        .filter((event) => event.base > 0)
        .map((event) => ({ ...event, contribution: contribution(event, t) }))
        .sort((a, b) => b.contribution - a.contribution)
        .slice(0, count)
    },
    breakdown(now?: number) {
      const t = at(now)
      const raw = Math.round(events.reduce((sum, event) => sum + event.base * event.factor, 0))
      const score = Math.round(decayedSum(t))
      return { raw, score, level: riskLevel(score, policy.thresholds), decayCredit: raw - score }
    },
    get events() {
      return events
    },
  }
}

/** The final score and level of the events fed in order into a frozen engine, and the engine. */
export function replayRisk(
  policy: EnginePolicy,
  events: Iterable<RiskEvent | StoredRiskEvent>,
): RiskEvaluation & { engine: RiskEngine } {
  const engine = createRiskEngine(policy, { frozen: true })
  // stored chain rows carry their time as `ts`
  for (const event of events) engine.add('t' in event ? (event as RiskEvent) : { ...event, t: event.ts })
  return { ...engine.evaluate(), engine }
}
