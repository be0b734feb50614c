import { describe, expect, it } from 'vitest'
import type { IntegrityEvent, IntegrityVerification } from '@/core/lib/db'
import { resolvePolicy } from '../policies'
import {
  chainVerdict,
  detailSummary,
  exportText,
  filterEvents,
  hasFlaggedEvents,
  hasIntegrityRecord,
  judgedPolicy,
  listEvents,
  replayStored,
  type ListedEvent,
} from './reportModel'

const T0 = 1_700_000_000_000

const session = (id: string, headSeq: number, ok = true): IntegrityVerification => ({
  sessionId: id,
  headSeq,
  headHash: `h${id}${headSeq}`,
  events: headSeq,
  ok,
  brokenAt: ok ? null : 1,
})
const anchor = (id: string, headSeq: number) => ({ sessionId: id, headSeq, headHash: `h${id}${headSeq}` })

const event = (seq: number, type: string, extra: Partial<IntegrityEvent> = {}): IntegrityEvent => ({
  sessionId: 's1',
  seq,
  ts: T0 + seq * 1000,
  type,
  severity: 'info',
  confidence: 1,
  detail: {},
  ...extra,
})

describe('chainVerdict', () => {
  it.each([
    ['a broken chain', [session('a', 3, false)], [anchor('a', 3)], 'Log tampered'],
    ['a broken chain without anchors', [session('a', 3, false)], null, 'Log tampered'],
    ['a head that moved after the seal', [session('a', 4)], [anchor('a', 3)], 'Modified after submit'],
    [
      'a head hash that changed',
      [session('a', 3)],
      [{ ...anchor('a', 3), headHash: 'other' }],
      'Modified after submit',
    ],
    ['a session opened after the seal', [session('a', 3), session('b', 1)], [anchor('a', 3)], 'Modified after submit'],
    ['an anchored session that is gone', [session('a', 3)], [anchor('a', 3), anchor('b', 1)], 'Log tampered'],
    ['every anchored session gone', [], [anchor('a', 3)], 'Log tampered'],
    [
      'every event row deleted',
      [{ ...session('a', 3, false), events: 0, brokenAt: 3 }],
      [anchor('a', 3)],
      'Log tampered',
    ],
    ['heads that match', [session('a', 3), session('b', 2)], [anchor('b', 2), anchor('a', 3)], 'Verified + anchored'],
    ['no anchors', [session('a', 3)], null, 'Log verified'],
    ['an empty anchor list', [session('a', 3)], [], 'Log verified'],
  ])('%s', (_, verify, anchors, badge) => {
    expect(chainVerdict(verify, anchors).badge).toBe(badge)
  })
})

describe('the report of an attempt whose events are gone', () => {
  it.each([
    ['no session and no sealed head', [], null, false],
    ['no session and an empty anchor list', [], [], false],
    ['a session without events', [{ ...session('a', 0), events: 0 }], null, true],
    ['sealed heads whose sessions moved away', [], [anchor('a', 3)], true],
  ])('%s', (_, verify, anchors, shown) => {
    expect(hasIntegrityRecord(verify, anchors)).toBe(shown)
  })

  it('a policy other than the sealed one is tampering even when every link holds', () => {
    expect(chainVerdict([session('a', 3)], [anchor('a', 3)], false).badge).toBe('Log tampered')
  })
})

describe('judgedPolicy', () => {
  const sealed = (policy: string, ok = true) => ({ ...session('a', 3, ok), policy })
  const company = JSON.stringify({ key: 'company', clipboard: 'restrict-external' })
  it.each([
    ['the attempt agrees with its session', { integrity: 'company' }, [sealed(company)], 'company', true],
    ['the attempt says practice, the session company', { integrity: 'practice' }, [sealed(company)], 'company', false],
    ['the attempt lost its policy', null, [sealed(company)], 'company', false],
    [
      'a later session under another policy',
      { integrity: 'company' },
      [sealed(company), sealed('{"key":"practice"}')],
      'company',
      false,
    ],
    ['the session names no policy', { integrity: 'practice' }, [sealed('{}')], 'practice', true],
    ['the session text does not parse', { integrity: 'practice' }, [sealed('{')], 'practice', true],
    ['only a broken session differs', { integrity: 'practice' }, [sealed(company, false)], 'practice', true],
    ['no sessions', { integrity: 'mock' }, [], 'mock', true],
  ])('%s', (_, proctoring, verify, key, matches) => {
    const judged = judgedPolicy(proctoring, verify)
    expect([judged.policy.key, judged.matches]).toEqual([key, matches])
  })

  it('keeps the sealed clipboard and the penalties of the sealed preset', () => {
    const judged = judgedPolicy({ integrity: 'practice' }, [sealed(company)])
    expect(judged.policy.clipboard).toBe('restrict-external')
    expect(judged.policy.penalties?.enabled).toBe(true)
  })
})

describe('hasFlaggedEvents', () => {
  it.each([
    ['nothing', [], false],
    ['only info events', [event(1, 'focus'), event(2, 'paste')], false],
    ['a tab switch', [event(1, 'focus'), event(2, 'tab_switch', { severity: 'medium' })], true],
    ['a flagged program', [event(1, 'app_flagged', { severity: 'high' })], true],
  ])('%s', (_, events, flagged) => {
    expect(hasFlaggedEvents(events)).toBe(flagged)
  })
})

describe('replayStored', () => {
  it('keeps the four heaviest contributors worth at least 1 and the decay credit', () => {
    const policy = resolvePolicy({ integrity: 'practice' })
    const events = [
      event(1, 'idle', { confidence: 0.5, ts: T0 }),
      event(2, 'tab_switch', { ts: T0 + 1000 }),
      event(3, 'tab_return', { ts: T0 + 2000 }),
      event(4, 'paste_external', { confidence: 0.75, ts: T0 + 3000 }),
      event(5, 'app_flagged', { confidence: 0.7, ts: T0 + 60 * 60_000, detail: { category: 'ai-assistant' } }),
    ]
    const { risk, breakdown, top } = replayStored(policy, events)
    expect(top.length).toBeLessThanOrEqual(4)
    expect(top.every((c) => c.contribution >= 1)).toBe(true)
    expect(top[0].type).toBe('app_flagged')
    expect(top.map((c) => c.type)).not.toContain('idle')
    expect(breakdown.decayCredit).toBeGreaterThan(0)
    expect(breakdown.raw - breakdown.decayCredit).toBe(risk.score)
  })
})

describe('detailSummary', () => {
  it.each([
    [{ category: 'browser', name: 'firefox', baseline: true }, 'firefox (browser) already present at start'],
    [{ chars: 120, origin: 'external', sinceReturnMs: 10 }, '120 chars'],
    [{ chars: 12, origin: 'short' }, '12 chars short'],
    [{ key: 'F12' }, 'F12'],
    [{ monitors: 2, previous: 1 }, '2 displays'],
    [{ awayMs: 12_600, source: 'visibility' }, 'away 13s'],
    [{}, ''],
    [null, ''],
  ])('%j → %s', (detail, text) => {
    expect(detailSummary(detail)).toBe(text)
  })
})

describe('event list', () => {
  const rows: ListedEvent[] = listEvents(
    [
      event(1, 'tab_switch', { severity: 'medium' }),
      event(2, 'focus'),
      event(3, 'blur', { severity: 'low' }),
      event(4, 'app_flagged', { severity: 'high', detail: { category: 'browser', name: 'firefox' } }),
    ],
    [{ sessionId: 's1', seq: 4 }],
  )

  it.each([
    ['info', '', [1, 2, 3, 4]],
    ['low', '', [1, 3, 4]],
    ['medium', '', [1, 4]],
    ['high', '', [4]],
    ['info', 'FIREFOX', [4]],
    ['info', 'focus', [2, 3]],
    ['info', 'switch', [1]],
    ['high', 'switch', []],
  ] as const)('at least %s matching "%s"', (severity, query, seqs) => {
    expect(filterEvents(rows, severity, query).map((r) => r.event.seq)).toEqual(seqs)
  })

  it('marks the rows that have an evidence image', () => {
    expect(rows.map((r) => r.hasEvidence)).toEqual([false, false, false, true])
    expect(rows[3].label).toBe('Flagged app running')
  })
})

describe('exportText', () => {
  it('writes the keys in order with two-space indentation', () => {
    const policy = resolvePolicy({ integrity: 'company' })
    const events = [event(1, 'tab_switch', { detail: { source: 'visibility' } })]
    const text = exportText({
      attemptId: 'a1',
      policy,
      replay: replayStored(policy, events),
      verify: [session('s1', 1)],
      anchors: undefined,
      events,
    })
    const parsed = JSON.parse(text) as Record<string, unknown>
    expect(Object.keys(parsed)).toEqual(['attemptId', 'policy', 'risk', 'breakdown', 'verify', 'anchors', 'events'])
    expect(parsed).toMatchObject({ attemptId: 'a1', policy: 'company', anchors: null, risk: { score: 12 } })
    expect(text.split('\n')[1]).toBe('  "attemptId": "a1",')
    expect(text).toContain('\n      "detail": {\n        "source": "visibility"')
  })
})
