// The builder's rules, apart from its page: which bank shows which questions, the cart's coding
// rule, the duration the timers add up to, and the template and launch request it produces.

import type { QuestionListItem } from '@/content'
import type { LaunchRequest, Proctoring, TemplateDoc, TemplateTiming } from './attemptModel'
import { DEFAULT_QUESTION_MINS } from './attemptModel'
import {
  clampDuration,
  DEFAULT_MARKING,
  DIFFICULTIES,
  normalizeTopic,
  questionKind,
  toQuestionEntry,
  type Difficulty,
  type MarkingScheme,
} from './oaEngine'

export type BankKey = 'dsa' | 'cp' | 'leetcode' | 'leetcode-sql' | 'dsa-technical' | 'cs' | 'aptitude' | 'sql-practice'

export interface Bank {
  key: BankKey
  label: string
  group: 'coding' | 'sql' | null
  source: string | null
  section: string
}

export const BANKS: readonly Bank[] = [
  { key: 'dsa', label: 'DSA', group: 'coding', source: 'DSA Problems', section: 'dsa' },
  { key: 'cp', label: 'DSA', group: 'coding', source: 'Codeforces', section: 'cp' },
  { key: 'leetcode', label: 'DSA', group: 'coding', source: 'LeetCode', section: 'leetcode' },
  { key: 'leetcode-sql', label: 'SQL', group: 'sql', source: 'LeetCode', section: 'leetcode' },
  { key: 'dsa-technical', label: 'DSA Technical', group: null, source: null, section: 'dsa-technical' },
  { key: 'cs', label: 'CS Fundamentals', group: null, source: null, section: 'cs' },
  { key: 'aptitude', label: 'Aptitude', group: null, source: null, section: 'aptitude' },
  { key: 'sql-practice', label: 'SQL', group: 'sql', source: 'Quarn', section: 'sql-practice' },
]

export const bankByKey = (key: BankKey): Bank => BANKS.find((b) => b.key === key) ?? BANKS[0]

export interface BankTab {
  label: string
  banks: BankKey[]
}

/** The five tabs, a group's sources under one tab. */
export const BANK_TABS: readonly BankTab[] = [
  { label: 'DSA', banks: ['dsa', 'cp', 'leetcode'] },
  { label: 'SQL', banks: ['leetcode-sql', 'sql-practice'] },
  { label: 'DSA Technical', banks: ['dsa-technical'] },
  { label: 'CS Fundamentals', banks: ['cs'] },
  { label: 'Aptitude', banks: ['aptitude'] },
]

/** LeetCode database problems that run in the SQL bank. */
export const SQL_ALLOW_LIST: ReadonlySet<string> = new Set([
  'second-highest-salary',
  'consecutive-numbers',
  'rising-temperature',
  'game-play-analysis-iv',
  'managers-with-at-least-5-direct-reports',
  'employee-bonus',
  'find-customer-referee',
  'investments-in-2016',
  'big-countries',
  'classes-with-at-least-5-students',
  'friend-requests-ii-who-has-the-most-friends',
  'triangle-judgement',
  'biggest-single-number',
  'not-boring-movies',
  'exchange-seats',
  'customers-who-bought-all-products',
  'product-sales-analysis-i',
  'product-sales-analysis-iii',
  'project-employees-i',
  'user-activity-for-the-past-30-days-i',
  'article-views-i',
  'product-price-at-a-given-date',
  'immediate-food-delivery-ii',
  'monthly-transactions-i',
  'last-person-to-fit-in-the-bus',
  'queries-quality-and-percentage',
  'average-selling-price',
  'students-and-examinations',
  'restaurant-growth',
  'list-the-products-ordered-in-a-period',
  'movie-rating',
  'replace-employee-id-with-the-unique-identifier',
  'group-sold-products-by-the-date',
  'find-users-with-valid-e-mails',
  'patients-with-a-condition',
  'customer-who-visited-but-did-not-make-any-transactions',
  'duplicate-emails',
  'percentage-of-users-attended-a-contest',
  'fix-names-in-a-table',
  'invalid-tweets',
  'find-followers-count',
  'the-number-of-employees-which-report-to-each-employee',
  'recyclable-and-low-fat-products',
  'primary-department-for-each-employee',
  'count-salary-categories',
  'confirmation-rate',
  'employees-whose-manager-left-the-company',
  'number-of-unique-subjects-taught-by-each-teacher',
])

/** The path segment after "/problems/" of a problem address, or null. */
export function problemSlug(url: string | null | undefined): string | null {
  if (!url) return null
  const m = /\/problems\/([^/?#]+)/.exec(url)
  return m ? m[1] : null
}

const isSqlTopic = (item: QuestionListItem) => normalizeTopic(item.topic) === 'SQL'

/** The questions a bank lists, from its data section's items. */
export function bankItems(key: BankKey, items: readonly QuestionListItem[]): QuestionListItem[] {
  if (key === 'leetcode') return items.filter((q) => !isSqlTopic(q))
  if (key === 'leetcode-sql')
    return items.filter((q) => isSqlTopic(q) && SQL_ALLOW_LIST.has(problemSlug(q.problemUrl) ?? ''))
  return [...items]
}

export type LeetCodeFilter = 'all' | 'essential' | 'extra'

export function leetCodeSubset(
  items: readonly QuestionListItem[],
  filter: LeetCodeFilter,
  essential: ReadonlySet<string>,
): QuestionListItem[] {
  if (filter === 'all') return [...items]
  const want = filter === 'essential'
  return items.filter((q) => essential.has(problemSlug(q.problemUrl) ?? '') === want)
}

// ---- cart ------------------------------------------------------------------------------------------

export interface Pick {
  key: string
  item: QuestionListItem
}

export const pickKey = (item: Pick['item']) => `${item.section}:${item.slug}`

export const CODING_SECTIONS = ['dsa', 'cp', 'leetcode'] as const
const isCodingSection = (section: string) => (CODING_SECTIONS as readonly string[]).includes(section)

/** The picks left when questions of `section` join: the other coding sources go. */
export function withoutConflicts(picks: readonly Pick[], section: string): Pick[] {
  if (!isCodingSection(section)) return [...picks]
  return picks.filter((p) => !isCodingSection(p.item.section) || p.item.section === section)
}

/** Adds questions at the end in pick order, after dropping conflicting coding picks. */
export function addPicks(picks: readonly Pick[], items: readonly QuestionListItem[]): Pick[] {
  let next = [...picks]
  for (const item of items) {
    next = withoutConflicts(next, item.section)
    if (!next.some((p) => p.key === pickKey(item))) next.push({ key: pickKey(item), item })
  }
  return next
}

export function togglePick(picks: readonly Pick[], item: QuestionListItem): Pick[] {
  const key = pickKey(item)
  return picks.some((p) => p.key === key) ? picks.filter((p) => p.key !== key) : addPicks(picks, [item])
}

/** The coding sources that picking from `section` would remove, by their short names. */
export function conflictingSources(picks: readonly Pick[], section: string): string[] {
  if (!isCodingSection(section)) return []
  const names: Record<string, string> = { dsa: 'DSA', cp: 'Codeforces', leetcode: 'LeetCode' }
  const present = new Set(picks.map((p) => p.item.section).filter((s) => isCodingSection(s) && s !== section))
  return CODING_SECTIONS.filter((s) => present.has(s)).map((s) => names[s])
}

// ---- form --------------------------------------------------------------------------------------------

export type TimeLimits = 'overall' | 'question' | 'section'
export type MarksText = Record<Difficulty, string>

export interface BuilderForm {
  title: string
  mode: string
  duration: string
  visibility: 'private' | 'public'
  saveTemplate: boolean
  codingMarks: MarksText
  correctMarks: MarksText
  negativeMarks: string
  timeLimits: TimeLimits
  perQuestionDefault: string
  fallbackSectionTotal: string
  /** slug → minutes, as typed */
  questionMins: Record<string, string>
  /** section → total minutes, as typed */
  sectionTotals: Record<string, string>
  /** section → minutes per question, as typed */
  sectionQuestionMins: Record<string, string>
  sectionOrder: string[]
  oneWay: boolean
  sequential: boolean
  integrity: string
  camera: boolean
}

const marksText = (marks: Record<Difficulty, number>): MarksText => ({
  Easy: String(marks.Easy),
  Medium: String(marks.Medium),
  Hard: String(marks.Hard),
})

export function defaultForm(): BuilderForm {
  return {
    title: 'My Custom OA',
    mode: 'standard',
    duration: '90',
    visibility: 'private',
    saveTemplate: true,
    codingMarks: marksText(DEFAULT_MARKING.codingMarks),
    correctMarks: marksText(DEFAULT_MARKING.correctMarks),
    negativeMarks: '0.5',
    timeLimits: 'overall',
    perQuestionDefault: '15',
    fallbackSectionTotal: '30',
    questionMins: {},
    sectionTotals: {},
    sectionQuestionMins: {},
    sectionOrder: [],
    oneWay: false,
    sequential: false,
    integrity: 'practice',
    camera: false,
  }
}

/** A typed number, or null when blank or not a number. */
export function typed(value: string | undefined): number | null {
  if (value === undefined || value.trim() === '') return null
  const n = Number(value)
  return Number.isFinite(n) ? n : null
}

/** The picked sections, in the chosen order and then in order of first pick. */
export function pickedSections(picks: readonly Pick[], order: readonly string[]): string[] {
  const picked: string[] = []
  for (const p of picks) if (!picked.includes(p.item.section)) picked.push(p.item.section)
  return [...order.filter((s) => picked.includes(s)), ...picked.filter((s) => !order.includes(s))]
}

const isCodingQuestion = (item: QuestionListItem) => ['judge', 'cf', 'leetcode'].includes(questionKind(item))

/** The minutes per question a section gives when nothing is typed: none for coding, else the default. */
export function sectionDefaultMins(section: string, picks: readonly Pick[]): number {
  const first = picks.find((p) => p.item.section === section)
  return first && isCodingQuestion(first.item) ? 0 : DEFAULT_QUESTION_MINS
}

/** A section's minutes added up from its questions, or null when one of them has no timer. */
export function sectionQuestionSum(form: BuilderForm, picks: readonly Pick[], section: string): number | null {
  let sum = 0
  for (const p of picks) {
    if (p.item.section !== section) continue
    const own = typed(form.questionMins[p.item.slug])
    const perSection = typed(form.sectionQuestionMins[section])
    const mins = own ?? perSection ?? (isCodingQuestion(p.item) ? 0 : DEFAULT_QUESTION_MINS)
    if (mins <= 0) return null
    sum += mins
  }
  return sum
}

/** A section's total: the typed total, else its questions' sum, else the fallback total. */
export function sectionTotal(form: BuilderForm, picks: readonly Pick[], section: string): number {
  const total = typed(form.sectionTotals[section])
  if (total !== null && total > 0) return total
  return sectionQuestionSum(form, picks, section) ?? typed(form.fallbackSectionTotal) ?? 0
}

/** The duration the timers add up to, or null in "Whole OA" timing or with nothing picked. */
export function calculatedDuration(form: BuilderForm, picks: readonly Pick[]): number | null {
  if (picks.length === 0) return null
  if (form.timeLimits === 'question') {
    const fallback = typed(form.perQuestionDefault) ?? 0
    let sum = 0
    for (const p of picks) {
      const own = typed(form.questionMins[p.item.slug])
      sum += own !== null && own > 0 ? own : fallback
    }
    return clampDuration(sum)
  }
  if (form.timeLimits === 'section') {
    let sum = 0
    for (const section of pickedSections(picks, form.sectionOrder)) sum += sectionTotal(form, picks, section)
    return clampDuration(sum)
  }
  return null
}

/** The timing settings a template stores. */
export function savedTiming(form: BuilderForm, picks: readonly Pick[]): TemplateTiming {
  if (form.timeLimits === 'question') {
    const timing: Extract<TemplateTiming, { mode: 'question' }> = { mode: 'question' }
    const each = typed(form.perQuestionDefault)
    if (each !== null && each > 0) timing.perQuestionMins = each
    const questionMins: Record<string, number> = {}
    for (const p of picks) {
      const own = typed(form.questionMins[p.item.slug])
      if (own !== null && own > 0) questionMins[p.item.slug] = own
    }
    if (Object.keys(questionMins).length > 0) timing.questionMins = questionMins
    return timing
  }
  if (form.timeLimits === 'section') {
    const order = pickedSections(picks, form.sectionOrder)
    const sectionMins: Record<string, number> = {}
    for (const section of order) {
      const total = sectionTotal(form, picks, section)
      if (total > 0) sectionMins[section] = total
    }
    const timing: Extract<TemplateTiming, { mode: 'section' }> = {
      mode: 'section',
      sectionMins,
      sectionOrder: order,
      sectionNav: form.oneWay ? 'one-way' : 'free',
      questionNav: form.sequential ? 'sequential' : 'free',
    }
    const sectionQuestionMins: Record<string, number> = {}
    for (const section of order) {
      const value = typed(form.sectionQuestionMins[section])
      if (value !== null && value >= 0) sectionQuestionMins[section] = value
    }
    if (Object.keys(sectionQuestionMins).length > 0) timing.sectionQuestionMins = sectionQuestionMins
    const questionMins: Record<string, number> = {}
    for (const p of picks) {
      const value = typed(form.questionMins[p.item.slug])
      if (value !== null && value >= 0) questionMins[p.item.slug] = value
    }
    if (Object.keys(questionMins).length > 0) timing.questionMins = questionMins
    return timing
  }
  return { mode: 'overall' }
}

function marksOf(text: MarksText): Record<Difficulty, number> {
  const out = {} as Record<Difficulty, number>
  for (const d of DIFFICULTIES) out[d] = Number(text[d])
  return out
}

export function formMarking(form: BuilderForm): MarkingScheme {
  return {
    codingMarks: marksOf(form.codingMarks),
    correctMarks: marksOf(form.correctMarks),
    negativeMarks: Number(form.negativeMarks),
  }
}

export function formProctoring(form: BuilderForm): Proctoring {
  return {
    camera: form.camera,
    microphone: false,
    screen: false,
    integrity: form.integrity,
    ...(form.camera ? { integrityOverrides: { vision: { enabled: true } } } : {}),
  }
}

/** The template document the builder saves (without its id and creation time). */
export function buildTemplate(form: BuilderForm, picks: readonly Pick[]): Omit<TemplateDoc, 'id' | 'createdAt'> {
  return {
    title: form.title.trim() || 'Untitled OA',
    mode: form.mode,
    durationMins: clampDuration(form.duration),
    visibility: form.visibility,
    timing: savedTiming(form, picks),
    marking: formMarking(form),
    proctoring: formProctoring(form),
    questions: picks.map((p) => toQuestionEntry(p.item)),
  }
}

export function launchRequest(
  template: Omit<TemplateDoc, 'id' | 'createdAt'>,
  templateId: string | null,
): LaunchRequest {
  return {
    title: template.title,
    mode: template.mode,
    durationMins: template.durationMins,
    questions: template.questions,
    reserve: [],
    timing: template.timing,
    marking: template.marking,
    templateId,
    presetKey: null,
    proctoring: template.proctoring,
  }
}

// ---- the builder's state -------------------------------------------------------------------------

export interface Filters {
  search: string
  difficulties: string[]
  topics: string[]
  companies: string[]
  ratingMin: string
  ratingMax: string
}

export const NO_FILTERS: Filters = {
  search: '',
  difficulties: [],
  topics: [],
  companies: [],
  ratingMin: '',
  ratingMax: '',
}

export type ListFilter = 'difficulties' | 'topics' | 'companies'
export type TextFilter = 'search' | 'ratingMin' | 'ratingMax'

/** Everything the builder page holds: the bank it browses, its filters, the picks and the form. */
export interface BuilderState {
  bank: BankKey
  picks: Pick[]
  form: BuilderForm
  filters: Filters
  lcFilter: LeetCodeFilter
  topicQuery: string
  companyQuery: string
  allCompanies: boolean
  showAttempted: boolean
}

export function initialBuilder(): BuilderState {
  return {
    bank: 'dsa',
    picks: [],
    form: defaultForm(),
    filters: NO_FILTERS,
    lcFilter: 'all',
    topicQuery: '',
    companyQuery: '',
    allCompanies: false,
    showAttempted: false,
  }
}

export type BuilderAction =
  | { type: 'open-tab'; tab: BankTab }
  | { type: 'choose-bank'; bank: BankKey }
  | { type: 'leetcode-filter'; filter: LeetCodeFilter }
  | { type: 'filter-text'; key: TextFilter; value: string }
  | { type: 'filter-toggle'; key: ListFilter; value: string }
  | { type: 'clear-filters' }
  | { type: 'topic-query'; value: string }
  | { type: 'company-query'; value: string }
  | { type: 'all-companies' }
  | { type: 'toggle-attempted' }
  | { type: 'toggle-pick'; item: QuestionListItem }
  | { type: 'add-picks'; section: string; items: readonly QuestionListItem[] }
  | { type: 'remove-pick'; key: string }
  | { type: 'clear-picks' }
  | { type: 'move-section'; section: string; by: -1 | 1 }
  | { type: 'set'; patch: Partial<BuilderForm> }
  | { type: 'calculated-duration'; minutes: number }

const toggled = (list: string[], value: string) =>
  list.includes(value) ? list.filter((v) => v !== value) : [...list, value]

/** Swaps a picked section with its neighbour in the order the cart shows. */
function movedSection(state: BuilderState, section: string, by: -1 | 1): BuilderState {
  const order = pickedSections(state.picks, state.form.sectionOrder)
  const i = order.indexOf(section)
  const j = i + by
  if (i < 0 || j < 0 || j >= order.length) return state
  ;[order[i], order[j]] = [order[j], order[i]]
  return { ...state, form: { ...state.form, sectionOrder: order } }
}

export function builderReducer(state: BuilderState, action: BuilderAction): BuilderState {
  switch (action.type) {
    case 'open-tab':
      return {
        ...state,
        bank: action.tab.banks.includes(state.bank) ? state.bank : action.tab.banks[0],
        filters: NO_FILTERS,
      }
    case 'choose-bank':
      return { ...state, bank: action.bank }
    case 'leetcode-filter':
      return { ...state, lcFilter: action.filter }
    case 'filter-text':
      return { ...state, filters: { ...state.filters, [action.key]: action.value } }
    case 'filter-toggle':
      return {
        ...state,
        filters: { ...state.filters, [action.key]: toggled(state.filters[action.key], action.value) },
      }
    case 'clear-filters':
      return { ...state, filters: NO_FILTERS }
    case 'topic-query':
      return { ...state, topicQuery: action.value }
    case 'company-query':
      return { ...state, companyQuery: action.value }
    case 'all-companies':
      return { ...state, allCompanies: true }
    case 'toggle-attempted':
      return { ...state, showAttempted: !state.showAttempted }
    case 'toggle-pick':
      return { ...state, picks: togglePick(state.picks, action.item) }
    case 'add-picks':
      return { ...state, picks: addPicks(withoutConflicts(state.picks, action.section), action.items) }
    case 'remove-pick':
      return { ...state, picks: state.picks.filter((p) => p.key !== action.key) }
    case 'clear-picks':
      return { ...state, picks: [] }
    case 'move-section':
      return movedSection(state, action.section, action.by)
    case 'set':
      return { ...state, form: { ...state.form, ...action.patch } }
    case 'calculated-duration': {
      const duration = String(action.minutes)
      return state.form.duration === duration ? state : { ...state, form: { ...state.form, duration } }
    }
  }
}

/** The filter chips shown above the bank, each with the action that clears it. */
export function activeFilterChips(filters: Filters): { label: string; clear: BuilderAction }[] {
  const text = (key: TextFilter, label: string) =>
    filters[key] ? [{ label: `${label}${filters[key]}`, clear: { type: 'filter-text', key, value: '' } as const }] : []
  const list = (key: ListFilter, label: string) =>
    filters[key].map((value) => ({
      label: `${label}: ${value}`,
      clear: { type: 'filter-toggle', key, value } as const,
    }))
  return [
    ...text('search', 'Search: '),
    ...list('difficulties', 'Difficulty'),
    ...list('topics', 'Topic'),
    ...list('companies', 'Company'),
    ...text('ratingMin', 'Rating: ≥ '),
    ...text('ratingMax', 'Rating: ≤ '),
  ]
}

/** The companies the filter shows: the chosen ones first, then up to 24 in all unless asked for every one. */
export function shownCompanies(
  companies: readonly string[],
  chosen: readonly string[],
  query: string,
  all: boolean,
): string[] {
  const q = query.trim().toLowerCase()
  const matching = companies.filter((c) => c.toLowerCase().includes(q))
  if (all || q) return matching
  return [...chosen, ...matching.filter((c) => !chosen.includes(c)).slice(0, 24 - chosen.length)]
}
