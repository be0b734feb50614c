import { describe, expect, it } from 'vitest'
import type { QuestionListItem } from '@/content'
import {
  activeFilterChips,
  addPicks,
  BANK_TABS,
  builderReducer,
  initialBuilder,
  NO_FILTERS,
  shownCompanies,
  type BuilderAction,
  type BuilderState,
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

describe('the builder reducer', () => {
  const dsa = item('dsa', 'two-sum')
  const cf = item('cp', '4a')
  const cs = item('cs', 'os-1')
  const base = initialBuilder()
  const withPicks = (...items: QuestionListItem[]): BuilderState => ({ ...base, picks: addPicks([], items) })
  const keys = (state: BuilderState) => state.picks.map((p) => p.key)

  it.each<[string, BuilderState, BuilderAction[], (s: BuilderState) => unknown, unknown]>([
    [
      'a tab that holds the open bank keeps it and clears the filters',
      { ...base, bank: 'cp', filters: { ...NO_FILTERS, topics: ['Graphs'] } },
      [{ type: 'open-tab', tab: BANK_TABS[0] }],
      (s) => [s.bank, s.filters],
      ['cp', NO_FILTERS],
    ],
    [
      'another tab opens its first bank',
      base,
      [{ type: 'open-tab', tab: BANK_TABS[1] }],
      (s) => s.bank,
      'leetcode-sql',
    ],
    [
      'a chip toggled twice is off again',
      base,
      [
        { type: 'filter-toggle', key: 'difficulties', value: 'Hard' },
        { type: 'filter-toggle', key: 'topics', value: 'Graphs' },
        { type: 'filter-toggle', key: 'difficulties', value: 'Hard' },
      ],
      (s) => [s.filters.difficulties, s.filters.topics],
      [[], ['Graphs']],
    ],
    [
      'picking a Codeforces problem drops the DSA picks but keeps CS ones',
      withPicks(dsa, cs),
      [{ type: 'toggle-pick', item: cf }],
      keys,
      ['cs:os-1', 'cp:4a'],
    ],
    [
      'a picked question toggled is removed',
      withPicks(dsa, cs),
      [{ type: 'toggle-pick', item: dsa }],
      keys,
      ['cs:os-1'],
    ],
    [
      'auto-fill adds after dropping the conflicting source',
      withPicks(dsa, cs),
      [{ type: 'add-picks', section: 'cp', items: [cf] }],
      keys,
      ['cs:os-1', 'cp:4a'],
    ],
    ['remove drops one pick', withPicks(dsa, cs), [{ type: 'remove-pick', key: 'dsa:two-sum' }], keys, ['cs:os-1']],
    [
      'moving a section down swaps it with the next picked one',
      withPicks(dsa, cs),
      [{ type: 'move-section', section: 'dsa', by: 1 }],
      (s) => s.form.sectionOrder,
      ['cs', 'dsa'],
    ],
    [
      'the first section cannot move up',
      withPicks(dsa, cs),
      [{ type: 'move-section', section: 'dsa', by: -1 }],
      (s) => s.form.sectionOrder,
      [],
    ],
    [
      'a calculated duration replaces the typed one',
      base,
      [{ type: 'calculated-duration', minutes: 45 }],
      (s) => s.form.duration,
      '45',
    ],
  ])('%s', (_name, start, actions, read, expected) => {
    expect(read(actions.reduce(builderReducer, start))).toEqual(expected)
  })

  it('an unchanged calculated duration keeps the state, so the page does not render again', () => {
    expect(builderReducer(base, { type: 'calculated-duration', minutes: 90 })).toBe(base)
  })

  it('every filter chip clears exactly its own filter', () => {
    const filters = {
      search: 'sum',
      difficulties: ['Easy'],
      topics: ['Graphs'],
      companies: ['Acme'],
      ratingMin: '800',
      ratingMax: '',
    }
    const chips = activeFilterChips(filters)
    expect(chips.map((c) => c.label)).toEqual([
      'Search: sum',
      'Difficulty: Easy',
      'Topic: Graphs',
      'Company: Acme',
      'Rating: ≥ 800',
    ])
    const state = { ...base, filters }
    for (const chip of chips) {
      const left = activeFilterChips(builderReducer(state, chip.clear).filters).map((c) => c.label)
      expect(left).toEqual(chips.filter((c) => c !== chip).map((c) => c.label))
    }
  })

  it.each<[string, string, boolean, string[]]>([
    ['chosen ones lead, 24 in all', '', false, ['c30', ...Array.from({ length: 23 }, (_, i) => `c${i}`)]],
    [
      'a query shows every match',
      'c2',
      false,
      ['c2', 'c20', 'c21', 'c22', 'c23', 'c24', 'c25', 'c26', 'c27', 'c28', 'c29'],
    ],
    ['"show all" shows every company', '', true, Array.from({ length: 31 }, (_, i) => `c${i}`)],
  ])('company list: %s', (_name, query, all, expected) => {
    const companies = Array.from({ length: 31 }, (_, i) => `c${i}`)
    expect(shownCompanies(companies, ['c30'], query, all)).toEqual(expected)
  })
})
