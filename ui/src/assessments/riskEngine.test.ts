import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import {
  BEHAVIOUR_EVENTS,
  describeEvent,
  eventWeight,
  POLICY_PRESET_KEYS,
  POLICY_PRESETS,
  resolvePolicy,
  severityRank,
  WEBCAM_EVENTS,
  type IntegrityPolicy,
} from './policies'
import { createRiskEngine, replayRisk, riskLevel, type RiskEvent } from './riskEngine'

const practice = POLICY_PRESETS.practice
const noCorrelations = { ...practice, correlations: false }
const at = (seconds: number, type: string, extra: Partial<RiskEvent> = {}): RiskEvent => ({
  type,
  t: T0 + seconds * 1000,
  ...extra,
})
const T0 = Date.UTC(2026, 0, 1, 9)

function feed(policy: Partial<IntegrityPolicy>, events: RiskEvent[]) {
  const engine = createRiskEngine(policy)
  for (const event of events) engine.add(event)
  return engine
}

const synthetic = (engine: ReturnType<typeof createRiskEngine>) =>
  engine.events.filter((e) => e.synthetic).map((e) => [e.type, e.t - T0])

describe('risk engine', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(T0)
  })
  afterEach(() => vi.useRealTimers())

  it('scores a first tab switch 8 under practice, halved after one half-life of 8 minutes', () => {
    const engine = createRiskEngine(practice)
    expect(engine.add(at(0, 'tab_switch'))).toEqual({ score: 8, level: 'low' })
    expect(engine.evaluate(T0 + 8 * 60_000).score).toBe(4)
    vi.setSystemTime(T0 + 16 * 60_000)
    expect(engine.evaluate().score).toBe(2)
  })

  it('raises the factor of repeats within 10 minutes up to 2', () => {
    // the eighth is exactly 10 minutes after the seventh, the ninth just over 10 minutes after the eighth
    const times = [0, 10, 20, 30, 40, 50, 60, 660, 1261]
    const engine = feed(
      noCorrelations,
      times.map((s) => at(s, 'tab_switch')),
    )
    expect(engine.events.map((e) => e.factor)).toEqual([1, 1.2, 1.4, 1.6, 1.8, 2, 2, 1.2, 1])
    expect(engine.events.map((e) => e.reasons)).toEqual([
      [],
      ...Array.from({ length: 7 }, () => ['repeated within 10 minutes']),
      [],
    ])
  })

  it.each([
    ['5 s after focus', practice, 'focus', 5, 'paste_external', 1.5],
    ['5 s after a return, blocked paste', practice, 'tab_return', 5, 'paste_blocked', 1.5],
    ['9 s after focus, outside the 8 s window', practice, 'focus', 9, 'paste_external', 1],
    ['9 s after focus under the 10 s company window', POLICY_PRESETS.company, 'focus', 9, 'paste_external', 1.5],
    ['an internal paste never combos', practice, 'focus', 1, 'paste', 1],
    ['after a blur, not a return', practice, 'blur', 1, 'paste_external', 1],
  ])('combo: %s', (_, policy, before, gap, paste, factor) => {
    const engine = feed({ ...policy, correlations: false }, [at(0, before), at(gap, paste)])
    const last = engine.events[engine.events.length - 1]
    expect(last.factor).toBe(factor)
    expect(last.reasons).toEqual(factor === 1.5 ? ['shortly after returning from another app'] : [])
  })

  it('adds rapid switching once per 2 minutes', () => {
    const engine = feed(
      practice,
      [0, 10, 20, 30, 40, 151, 152, 153, 154].map((s) => at(s, 'tab_switch')),
    )
    expect(synthetic(engine)).toEqual([
      ['correlation:rapid-switching', 30_000],
      ['correlation:rapid-switching', 153_000],
    ])
    const fired = engine.events.find((e) => e.synthetic)!
    expect(fired).toMatchObject({ base: 10, factor: 1, confidence: 1, label: 'Rapid app switching', detail: {} })
    expect(fired.reasons[0]).toMatch(/^The exam was hidden four or more times/)
  })

  it.each([
    ['away, return, external paste', ['tab_switch', 'focus', 'paste_external'], [0, 20, 25], 'assisted-paste'],
    ['the same out of order', ['focus', 'tab_switch', 'paste_external'], [0, 20, 25], null],
    ['the same beyond its minute', ['tab_switch', 'focus', 'paste_external'], [0, 30, 70], null],
    ['flagged app, then a blocked paste', ['app_flagged', 'paste_blocked'], [0, 100], 'flagged-app-paste'],
    ['display change, then a blur', ['display_change', 'blur'], [0, 60], 'second-display-away'],
    [
      'hands hidden, then a look away',
      ['vision_hands_hidden', 'vision_looking_away'],
      [0, 10],
      'hands-hidden-looking-down',
    ],
    [
      'camera covered, then a flagged app',
      ['vision_camera_covered', 'app_flagged'],
      [0, 90],
      'camera-covered-recorder',
    ],
  ])('correlation: %s', (_, types, seconds, key) => {
    const engine = feed(
      practice,
      types.map((type, i) => at(seconds[i], type)),
    )
    expect(synthetic(engine).map(([type]) => type)).toEqual(key ? [`correlation:${key}`] : [])
  })

  it('runs no correlation rule when the policy turns them off', () => {
    const events = [0, 1, 2, 3].map((s) => at(s, 'tab_switch'))
    events.push(at(4, 'focus'), at(5, 'paste_external'))
    expect(synthetic(feed(noCorrelations, events))).toEqual([])
    expect(synthetic(feed({ ...practice, correlations: undefined }, events))).toHaveLength(2)
  })

  it('weighs an unknown type 0 and describes it by its own name', () => {
    const engine = createRiskEngine(practice)
    expect(engine.add(at(0, 'mystery', { detail: { a: 1 } }))).toEqual({ score: 0, level: 'low' })
    expect(engine.topContributors()).toEqual([])
    expect(describeEvent('mystery', { a: 1 })).toEqual({
      type: 'mystery',
      detail: { a: 1 },
      label: 'mystery',
      severity: 'info',
      confidence: 0.5,
      explain: '',
      warn: null,
    })
  })

  it('ranks contributors by their decayed share and tells the decay apart', () => {
    const engine = feed(noCorrelations, [
      at(0, 'paste_external', { confidence: 0.75 }),
      at(480, 'tab_switch'),
      at(480, 'copy'),
    ])
    // paste 15 × 0.75 = 11.25 halved to 5.625; the switch 8 undecayed
    expect(engine.topContributors(T0 + 480_000, 5).map((e) => [e.type, e.contribution])).toEqual([
      ['tab_switch', 8],
      ['paste_external', 5.625],
    ])
    expect(engine.breakdown(T0 + 480_000)).toEqual({ raw: 19, score: 14, level: 'low', decayCredit: 5 })
  })

  it('replays stored rows into a frozen engine that evaluates at its last event', () => {
    const rows = [0, 10, 20, 30].map((s) => ({ type: 'tab_switch', ts: T0 + s * 1000, confidence: 1, detail: {} }))
    const { score, level, engine } = replayRisk(practice, rows)
    // 8 × (1 + 1.2 + 1.4 + 1.6) = 41.6 less a little decay, plus the rapid-switching 10
    expect([score, level]).toEqual([51, 'low'])
    vi.setSystemTime(T0 + 3_600_000)
    expect(engine.evaluate()).toEqual({ score, level })
    expect(engine.evaluate(T0 + 3_600_000)).toEqual({ score, level })
  })
})

describe('levels and weights', () => {
  it.each([
    [59, practice.thresholds, 'low'],
    [60, practice.thresholds, 'medium'],
    [140, practice.thresholds, 'high'],
    [260, practice.thresholds, 'critical'],
    [39, undefined, 'low'],
    [40, undefined, 'medium'],
    [90, undefined, 'high'],
    [180, {}, 'critical'],
  ])('%d under %j is %s', (score, thresholds, level) => {
    expect(riskLevel(score, thresholds)).toBe(level)
    if (thresholds === practice.thresholds) {
      const engine = createRiskEngine({ weights: { x: score }, thresholds: practice.thresholds })
      expect(engine.add({ type: 'x', t: 0 }).level).toBe(level)
    }
  })

  it.each([
    ['an ai assistant', 'app_flagged', { category: 'ai-assistant' }, 30],
    ['a category the policy does not weigh', 'app_flagged', { category: 'games' }, 15],
    ['no category', 'app_flagged', undefined, 15],
    ['a communication program', 'app_flagged', { category: 'communication' }, 10],
    ['a category text on another kind', 'tab_switch', { category: 'ai-assistant' }, 8],
    ['a kind without weight', 'tab_return', undefined, 0],
    ['an inherited name', 'toString', undefined, 0],
  ])('eventWeight: %s', (_, type, detail, weight) => {
    expect(eventWeight(practice, { type, detail })).toBe(weight)
  })

  it('scores a flagged ai assistant 30 × 0.7 = 21', () => {
    const engine = createRiskEngine(practice)
    engine.add({ type: 'app_flagged', t: T0, confidence: 0.7, detail: { category: 'ai-assistant' } })
    expect(engine.events[0].base).toBeCloseTo(21, 10)
    expect(engine.evaluate(T0).score).toBe(21)
  })

  it.each([
    ['info', 0],
    ['low', 1],
    ['medium', 2],
    ['high', 3],
    ['severe', 0],
  ])('severity %s ranks %d', (severity, rank) => {
    expect(severityRank(severity)).toBe(rank)
  })

  it('catalogues 17 behaviour and 38 webcam kinds, every one described', () => {
    expect([BEHAVIOUR_EVENTS.length, WEBCAM_EVENTS.length]).toEqual([17, 38])
    expect(describeEvent('paste_external')).toMatchObject({
      label: 'Paste (external)',
      severity: 'high',
      confidence: 0.75,
      warn: 'External paste detected — recorded.',
    })
    expect(describeEvent('tab_return').warn).toBeNull()
  })
})

describe('policy presets', () => {
  it('builds each preset over the one before', () => {
    expect(POLICY_PRESET_KEYS).toEqual(['practice', 'mock', 'company', 'certification'])
    const { mock, company, certification } = POLICY_PRESETS
    expect([practice.thresholds, practice.decayHalfLifeMs, practice.clipboard]).toEqual([
      { medium: 60, high: 140, critical: 260 },
      480_000,
      'allow',
    ])
    expect([mock.watchProcesses, mock.watchDisplays, mock.clipboard]).toEqual([true, true, 'warn'])
    expect(company).toMatchObject({
      penalties: { enabled: true, maxTotalPct: 50 },
      vision: { enabled: false, captureEvidence: true },
      comboWindowMs: 10_000,
    })
    expect(certification.penalties).toEqual({
      enabled: true,
      maxTotalPct: 70,
      categories: {
        app_switch: {
          label: 'App / tab switching',
          types: ['tab_switch', 'blur'],
          freeWarnings: 2,
          basePct: 3,
          escalation: 0.75,
          maxPct: 30,
        },
      },
    })
    expect(certification.vision).toEqual({ enabled: false, captureEvidence: true })
    expect(certification).toMatchObject({
      requireFullscreen: true,
      clipboard: 'restrict-copy-and-external',
      thresholds: { medium: 25, high: 60, critical: 120 },
      decayHalfLifeMs: 1_800_000,
      correlations: true,
    })
    expect([
      certification.weights.tab_switch,
      certification.weights.blur,
      certification.weights.fullscreen_exit,
      certification.weights.paste_external,
      certification.weights['app_flagged:ai-assistant'],
    ]).toEqual([15, 8, 12, 15, 30])
    expect([company.weights.tab_switch, mock.weights.tab_switch]).toEqual([12, 8])
  })

  it.each([
    ['nothing', null, 'practice'],
    ['no preset named', { camera: false }, 'practice'],
    ['an unknown preset', { integrity: 'strictest' }, 'practice'],
    ['an inherited name', { integrity: 'constructor' }, 'practice'],
    ['a preset', { integrity: 'mock' }, 'mock'],
  ])('resolves %s to %s', (_, proctoring, key) => {
    expect(resolvePolicy(proctoring)).toEqual(POLICY_PRESETS[key])
  })

  it('merges overrides into the preset without changing it', () => {
    const policy = resolvePolicy({
      integrity: 'company',
      integrityOverrides: { vision: { enabled: true }, weights: { blur: 1 }, penalties: { maxTotalPct: 20 } },
    })
    expect(policy.vision).toEqual({ enabled: true, captureEvidence: true })
    expect([policy.weights.blur, policy.weights.tab_switch]).toEqual([1, 12])
    expect(policy.penalties).toEqual({ enabled: true, maxTotalPct: 20 })
    expect(POLICY_PRESETS.company.vision.enabled).toBe(false)
    expect(POLICY_PRESETS.company.weights.blur).toBe(6)
  })
})
