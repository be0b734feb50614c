import { describe, expect, it } from 'vitest'
import type { QuestionListItem } from '@/library'
import {
  addPicks,
  bankItems,
  buildTemplate,
  calculatedDuration,
  conflictingSources,
  defaultForm,
  problemSlug,
  savedTiming,
  togglePick,
  type BuilderForm,
  type Pick,
} from './builderModel'

function item(section: string, slug: string, extra: Partial<QuestionListItem> = {}): QuestionListItem {
  return {
    section,
    slug,
    title: slug,
    difficulty: 'Medium',
    topic: 'Array',
    rating: null,
    companies: [],
    tags: [],
    order: null,
    questionType: null,
    evaluationMethod: null,
    problemUrl: null,
    notesFile: null,
    ...extra,
  }
}

const picksOf = (...items: QuestionListItem[]): Pick[] => addPicks([], items)
const form = (patch: Partial<BuilderForm>): BuilderForm => ({ ...defaultForm(), ...patch })

describe('the cart', () => {
  it('a Codeforces pick after two DSA picks leaves only the Codeforces question', () => {
    let picks = picksOf(item('dsa', 'two-sum'), item('dsa', 'three-sum'), item('cs', 'paging'))
    expect(conflictingSources(picks, 'cp')).toEqual(['DSA'])
    picks = togglePick(picks, item('cp', '1500A'))
    expect(picks.map((p) => p.key)).toEqual(['cs:paging', 'cp:1500A'])
    expect(conflictingSources(picks, 'cs')).toEqual([])
  })

  it('ticking a picked question again removes it', () => {
    const picks = togglePick(picksOf(item('cs', 'paging'), item('cs', 'tlb')), item('cs', 'paging'))
    expect(picks.map((p) => p.key)).toEqual(['cs:tlb'])
  })
})

describe('the SQL allow-list', () => {
  const url = (slug: string) => `https://leetcode.com/problems/${slug}/description/`
  const leetcode = [
    item('leetcode', 'big-countries', { topic: 'SQL', problemUrl: url('big-countries') }),
    item('leetcode', 'department-top-three', { topic: 'SQL', problemUrl: url('department-top-three-salaries') }),
    item('leetcode', 'two-sum', { topic: 'Array', problemUrl: url('two-sum') }),
  ]

  it.each([
    ['leetcode', ['two-sum']],
    ['leetcode-sql', ['big-countries']],
  ] as const)('the %s bank lists %j', (bank, slugs) => {
    expect(bankItems(bank, leetcode).map((q) => q.slug)).toEqual(slugs)
  })

  it.each([
    ['https://leetcode.com/problems/big-countries/', 'big-countries'],
    ['https://leetcode.com/problems/big-countries?tab=x', 'big-countries'],
    ['https://codeforces.com/contest/1/problem/A', null],
    [null, null],
  ])('the problem slug of %s is %s', (address, slug) => {
    expect(problemSlug(address)).toBe(slug)
  })
})

describe('the calculated duration', () => {
  const three = picksOf(item('cs', 'a'), item('cs', 'b'), item('cs', 'c'))
  const fiveCs = picksOf(...['a', 'b', 'c', 'd', 'e'].map((s) => item('cs', s)))
  it.each([
    ['whole OA timing has none', form({}), three, null],
    ['3 questions × 15 minutes', form({ timeLimits: 'question' }), three, 45],
    ['a pick set to 0 takes the default', form({ timeLimits: 'question', questionMins: { a: '0' } }), three, 45],
    ['a pick with its own minutes', form({ timeLimits: 'question', questionMins: { a: '25' } }), three, 55],
    ['a "cs" section of 5 questions', form({ timeLimits: 'section' }), fiveCs, 10],
    ['a "dsa" section takes the fallback total', form({ timeLimits: 'section' }), picksOf(item('dsa', 'x')), 30],
    [
      'a section total wins over its questions',
      form({ timeLimits: 'section', sectionTotals: { cs: '12' } }),
      fiveCs,
      12,
    ],
    [
      'a section question with 0 minutes falls back to the total',
      form({ timeLimits: 'section', questionMins: { a: '0' }, fallbackSectionTotal: '20' }),
      fiveCs,
      20,
    ],
    ['clamped to 600', form({ timeLimits: 'question', perQuestionDefault: '400' }), three, 600],
  ])('%s', (_name, f, picks, minutes) => {
    expect(calculatedDuration(f, picks)).toBe(minutes)
  })
})

describe('the saved timing', () => {
  const picks = picksOf(item('dsa', 'x'), item('cs', 'a'), item('cs', 'b'))
  it.each([
    ['whole OA', form({}), { mode: 'overall' }],
    [
      'per question',
      form({ timeLimits: 'question', questionMins: { x: '20', a: '0', b: '' } }),
      { mode: 'question', perQuestionMins: 15, questionMins: { x: 20 } },
    ],
    [
      'per section',
      form({
        timeLimits: 'section',
        sectionOrder: ['cs'],
        sectionQuestionMins: { cs: '3', dsa: '' },
        questionMins: { x: '0', a: '5' },
        oneWay: true,
      }),
      {
        mode: 'section',
        // cs: a 5 + b 3; dsa: no question timer, so the fallback
        sectionMins: { cs: 8, dsa: 30 },
        sectionOrder: ['cs', 'dsa'],
        sectionNav: 'one-way',
        questionNav: 'free',
        sectionQuestionMins: { cs: 3 },
        questionMins: { x: 0, a: 5 },
      },
    ],
  ])('%s', (_name, f, timing) => {
    expect(savedTiming(f, picks)).toEqual(timing)
  })
})

describe('the template', () => {
  it.each([
    ['the camera enables vision', true, { integrityOverrides: { vision: { enabled: true } } }],
    ['no camera, no overrides', false, {}],
  ])('%s', (_name, camera, extra) => {
    const template = buildTemplate(form({ title: '  ', integrity: 'company', camera }), picksOf(item('cs', 'a')))
    expect(template.title).toBe('Untitled OA')
    expect(template.proctoring).toEqual({ camera, microphone: false, screen: false, integrity: 'company', ...extra })
    expect(template.marking).toEqual({
      codingMarks: { Easy: 15, Medium: 25, Hard: 35 },
      correctMarks: { Easy: 1, Medium: 2, Hard: 3 },
      negativeMarks: 0.5,
    })
    expect(template.questions[0]).toMatchObject({ slug: 'a', section: 'cs', kind: 'concept' })
  })
})
