import '@/test/timeZone'
import { describe, expect, it } from 'vitest'
import { FEATURED_SUBJECTS, SUBJECTS, type UserProgressRecord } from '@/content'
import {
  activeSubjects,
  greetingName,
  greetingTitle,
  overallPreparation,
  parsePercentInput,
  ratio,
  ringGeometry,
  share,
  solveStreak,
  weekActivity,
  type ActiveSubject,
  type SectionCounts,
} from './figures'

const local = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h)
const record = (r: Partial<UserProgressRecord> = {}): UserProgressRecord => ({ subjects: {}, subjectDetails: {}, ...r })
const detail = (lastActiveAt: number) => ({ completed: [], lastActiveId: null, lastActiveAt })
const section = (name: string, total: number, solved: number): SectionCounts => ({
  section: name,
  total,
  solved,
  attempted: 0,
})

describe('weekActivity', () => {
  it.each([
    // Wednesday 2026-03-11; the week crosses the daylight-saving change of 2026-03-08 only on its Sunday before
    ['a Wednesday', local(2026, 3, 11), '2026-03-09', 2],
    // Sunday belongs to the week that began on the Monday before it, and is its last day
    ['a Sunday', local(2026, 3, 15), '2026-03-09', 6],
    ['a Monday just after midnight', local(2026, 3, 9, 0), '2026-03-09', 0],
    ['a Sunday of the clocks going forward', local(2026, 3, 8, 23), '2026-03-02', 6],
  ])('on %s the week runs Monday to Sunday', (_name, now, mondayKey, todayIndex) => {
    const week = weekActivity({ [mondayKey]: { solved: 3 } }, now)
    expect(week.days.map((d) => d.day)).toEqual(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'])
    expect(week.days[0].solved).toBe(3)
    expect(week.days.findIndex((d) => d.isToday)).toBe(todayIndex)
  })

  it('sums the week, keeps a maximum of at least 1 and ignores days outside it', () => {
    const now = local(2026, 3, 11)
    expect(weekActivity({}, now)).toMatchObject({ total: 0, max: 1 })
    const week = weekActivity(
      {
        '2026-03-08': { solved: 9 },
        '2026-03-10': { solved: 2 },
        '2026-03-11': { solved: 5 },
        '2026-03-16': { solved: 7 },
      },
      now,
    )
    expect(week.days.map((d) => d.solved)).toEqual([0, 2, 5, 0, 0, 0, 0])
    expect(week).toMatchObject({ total: 7, max: 5 })
  })
})

describe('solveStreak', () => {
  const now = local(2026, 3, 11)
  it.each([
    ['no activity', {}, 0],
    ['today only', { '2026-03-11': { solved: 1 } }, 1],
    ['yesterday and before, none today', { '2026-03-10': { solved: 2 }, '2026-03-09': { solved: 1 } }, 2],
    ['a gap breaks it', { '2026-03-11': { solved: 1 }, '2026-03-09': { solved: 4 } }, 1],
    ['a zero entry is no solve', { '2026-03-11': { solved: 0 }, '2026-03-10': { solved: 0 } }, 0],
    [
      'runs back over the daylight-saving change',
      {
        '2026-03-09': { solved: 1 },
        '2026-03-08': { solved: 1 },
        '2026-03-07': { solved: 1 },
        '2026-03-10': { solved: 1 },
      },
      4,
    ],
  ])('%s', (_name, activity, streak) => {
    expect(solveStreak(activity, now)).toBe(streak)
  })
})

describe('activeSubjects', () => {
  const names = (list: ActiveSubject[]) => list.map((s) => s.subject.name)

  it('with no subject opened shows the featured five in registry order', () => {
    expect(names(activeSubjects(SUBJECTS, FEATURED_SUBJECTS, record()))).toEqual(['DBMS', 'OS', 'SQL', 'OOP', 'STL'])
  })

  it('puts the most recent first and fills up with featured subjects not yet taken', () => {
    const r = record({
      subjectDetails: { 'Machine Learning': detail(300), 'Operating Systems': detail(500), RAG: detail(0) },
    })
    expect(names(activeSubjects(SUBJECTS, FEATURED_SUBJECTS, r))).toEqual(['OS', 'ML', 'DBMS', 'SQL', 'OOP'])
  })

  it('six with activity: the five newest, no featured one added', () => {
    const keys = ['DevOps', 'Machine Learning', 'Deep Learning', 'Pandas', 'Numpy', 'RAG']
    const r = record({ subjectDetails: Object.fromEntries(keys.map((k, i) => [k, detail(100 + i)])) })
    expect(names(activeSubjects(SUBJECTS, FEATURED_SUBJECTS, r))).toEqual(['RAG', 'Numpy', 'Pandas', 'DL', 'ML'])
  })

  it('reads the activity and percentage under the card name as an older key; the larger percentage wins', () => {
    const r = record({
      subjects: { 'Operating Systems': 20, OS: 45, DBMS: 'x' as unknown as number, SQL: 30 },
      subjectDetails: { OS: detail(900) },
    })
    const list = activeSubjects(SUBJECTS, FEATURED_SUBJECTS, r)
    expect(list.map((s) => [s.subject.name, s.progress, s.line])).toEqual([
      ['OS', 45, '32 videos'],
      ['DBMS', 0, '22 videos'],
      ['SQL', 30, '51 videos'],
      ['OOP', 0, '1 video'],
      ['STL', 0, '1 video'],
    ])
  })
})

describe('overallPreparation', () => {
  const featured = (progress: number) =>
    FEATURED_SUBJECTS.map((subject) => ({ subject, progress, line: '' })) as ActiveSubject[]

  it.each([
    ['nothing has a value', [], [], 0, 0, 0],
    // subjects 40 (×1), dsa 50 (×2), cs 20 (×1.5), aptitude 100 (×1) → 270/5.5
    [
      'every track but CP',
      featured(40),
      [section('dsa', 4, 2), section('cs', 5, 1), section('aptitude', 2, 2)],
      0,
      0,
      49,
    ],
    // without aptitude: (40 + 100 + 30) / 4.5
    ['aptitude missing drops out', featured(40), [section('dsa', 4, 2), section('cs', 5, 1)], 0, 0, 38],
    ['an empty section drops out too', featured(40), [section('dsa', 0, 0)], 0, 0, 40],
    // more solved than questions counts as 100: (0 + 200) / 3
    ['a share is capped at 100', featured(0), [section('dsa', 3, 5)], 0, 0, 67],
    // CP with its empty programme: 0/0 has no value and drops out
    ['CP 0/0 drops out', featured(50), [], 0, 0, 50],
    ['CP takes part with weight 2', featured(50), [], 5, 10, 50],
    ['CP alone', [], [], 3, 4, 75],
  ])('%s', (_name, active, sections, cpSolved, cpTotal, expected) => {
    expect(overallPreparation({ active, sections, cpSolved, cpTotal })).toBe(expected)
  })

  it('caps the share but not the ring ratio', () => {
    expect(share(5, 3)).toBe(100)
    expect(ratio(5, 3)).toBe(167)
    expect(share(1, 0)).toBeNull()
    expect(ratio(1, 0)).toBe(0)
    expect(ratio(undefined, undefined)).toBe(0)
  })
})

describe('greeting', () => {
  it.each([
    ['the profile name’s first word', { profileName: '  Ada Lovelace ', userName: 'X', email: 'x@y' }, 'Ada'],
    [
      'the account name when the profile has none',
      { profileName: '   ', userName: 'Grace Hopper', email: 'g@h' },
      'Grace',
    ],
    ['the e-mail before "@"', { profileName: '', userName: null, email: 'alan.t@example.com' }, 'alan.t'],
    ['nothing at all', { profileName: null, userName: '', email: '' }, ''],
  ])('%s', (_name, sources, name) => {
    expect(greetingName(sources)).toBe(name)
  })

  it('titles with and without a name', () => {
    expect(greetingTitle('Ada')).toBe('Welcome back, Ada')
    expect(greetingTitle('')).toBe('Welcome back')
  })
})

describe('typed percentage', () => {
  it.each([
    ['42', 42],
    ['150', 150],
    ['', 0],
    ['abc', null],
  ])('%j reads as %j', (text, value) => {
    expect(parsePercentInput(text)).toBe(value)
  })
})

describe('ringGeometry', () => {
  it.each([
    [0, 1],
    [25, 0.75],
    [100, 0],
    [150, -0.5],
  ])('%i %% leaves the matching share of the circumference as offset', (value, fraction) => {
    const { radius, circumference, offset } = ringGeometry(value, 60, 6)
    expect(radius).toBe(27)
    expect(circumference).toBeCloseTo(2 * Math.PI * 27)
    expect(offset).toBeCloseTo(circumference * fraction)
  })
})
