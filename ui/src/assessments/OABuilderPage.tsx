// "Create an OA": pick questions from the banks (or auto-fill a balanced set), set duration, timers,
// marking, integrity policy and camera, and start at once, optionally saving a reusable template.

import { useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react'
import { useNavigate } from 'react-router'
import {
  ArrowDown,
  ArrowUp,
  Check,
  ChevronDown,
  ChevronRight,
  CircleHelp,
  ExternalLink,
  Rocket,
  Sparkles,
  X,
} from 'lucide-react'
import { useFrameParts } from '@/core/frameParts'
import { useMediaQuery } from '@/core/mediaQuery'
import { readLocal, writeLocal } from '@/core/storage'
import { loadPlaylist, useBankProgress, type QuestionListItem } from '@/content'
import {
  activeFilterChips,
  addPicks,
  BANK_TABS,
  builderReducer,
  initialBuilder,
  shownCompanies,
  bankByKey,
  bankItems,
  buildTemplate,
  calculatedDuration,
  conflictingSources,
  launchRequest,
  leetCodeSubset,
  pickedSections,
  problemSlug,
  sectionDefaultMins,
  withoutConflicts,
  type BankKey,
  type BuilderForm,
  type Pick,
  type TimeLimits,
} from './builderModel'
import { DEFAULT_QUESTION_MINS } from './attemptModel'
import {
  DIFFICULTIES,
  DURATION_BOUNDS,
  examMode,
  filterPool,
  isValidDuration,
  normalizeTopic,
  selectQuestions,
  STANDARD_MODE,
} from './oaEngine'
import { POLICY_PRESET_KEYS, POLICY_PRESETS } from './policies'
import { useAttemptActions } from './useOAAttempt'
import { getSectionEntries, useSectionBank, useTemplateActions } from './useOATemplates'
import { readableTone } from '@/core/tone'

export const GUIDE_KEY = 'quarn:oa-builder:guide-dismissed'

const SECTION_LABELS: Record<string, string> = {
  dsa: 'DSA',
  cp: 'Codeforces (CP)',
  leetcode: 'LeetCode',
  'dsa-technical': 'DSA Technical',
  cs: 'CS Fundamentals',
  aptitude: 'Aptitude',
  'sql-practice': 'SQL Practice',
}
const SECTION_BADGES: Record<string, string> = {
  cs: 'CS',
  aptitude: 'APT',
  'sql-practice': 'SQL',
  'dsa-technical': 'DSA-T',
  cp: 'CF',
  leetcode: 'LC',
}

// the builder's one-line summary of each integrity preset
const POLICY_LINES: Record<string, string> = {
  practice: 'Basic monitoring.',
  mock: 'Detects tab switching.',
  company: 'Strict exam mode.',
  certification: 'Maximum restrictions.',
}
const POLICY_CHOICES = POLICY_PRESET_KEYS.map((key) => ({
  key,
  label: POLICY_PRESETS[key].label,
  description: POLICY_PRESETS[key].description,
  short: POLICY_LINES[key] ?? '',
}))

const DIFFICULTY_COLORS: Record<string, string> = { Easy: '#16a34a', Medium: '#f59e0b', Hard: '#ef4444' }
const difficultyText = (difficulty: string) => {
  const color = DIFFICULTY_COLORS[difficulty]
  return color && readableTone(color)
}
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

const panel = { background: 'var(--surface)', borderColor: 'var(--line)' }
const soft = { color: 'var(--text-soft)' }

function Chip({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      className="rounded-full border px-2.5 py-1 text-xs font-medium"
      style={{
        borderColor: active ? 'var(--blue)' : 'var(--line)',
        background: active ? 'color-mix(in srgb, var(--blue) 14%, transparent)' : 'var(--surface)',
        color: active ? 'var(--blue)' : 'var(--text)',
      }}
    >
      {children}
    </button>
  )
}

function Field({ label, children, tip }: { label: string; children: ReactNode; tip?: string }) {
  return (
    <div className="flex flex-col gap-1.5" title={tip}>
      <span className="text-xs font-semibold tracking-wide uppercase" style={soft}>
        {label}
      </span>
      {children}
    </div>
  )
}

const inputClass = 'rounded-md border px-2 py-1 text-sm bg-[var(--surface)] text-[var(--ink)] border-[var(--line)]'

function Guide({ onDismiss }: { onDismiss: () => void }) {
  const steps = [
    ['Pick a section', 'Browse DSA, Codeforces, CS, Aptitude or SQL. One OA can mix them.'],
    ['Add questions', 'Tick problems from the bank. Auto-fill builds a balanced set for you.'],
    ['Set the rules', 'Choose duration, timers, marking and proctoring in the right panel.'],
    ['Start', 'Launch right away. Save it as a template to reuse later.'],
  ]
  return (
    <section data-testid="oa-guide" className="rounded-xl border p-4" style={panel}>
      <div className="mb-3 flex items-center justify-between">
        <h2 className="font-semibold" style={{ color: 'var(--heading)' }}>
          Build your OA in four steps
        </h2>
        <button
          type="button"
          onClick={onDismiss}
          className="rounded-lg px-3 py-1 text-sm font-semibold text-white"
          style={{ background: 'var(--blue-fill)' }}
        >
          Got it
        </button>
      </div>
      <ol className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
        {steps.map(([title, text], i) => (
          <li key={title} className="flex flex-col gap-1">
            <span className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
              {i + 1}. {title}
            </span>
            <span className="text-xs" style={soft}>
              {text}
            </span>
          </li>
        ))}
      </ol>
    </section>
  )
}

function useEssentialSlugs(): ReadonlySet<string> {
  const [slugs, setSlugs] = useState<ReadonlySet<string>>(new Set())
  useEffect(() => {
    let current = true
    loadPlaylist('leetcode-essential')
      .then((lectures) => {
        if (!current) return
        const found = new Set<string>()
        for (const l of lectures) {
          const slug = problemSlug(l.problemUrl)
          if (slug) found.add(slug)
        }
        setSlugs(found)
      })
      .catch((e: unknown) => console.warn('[OABuilder] essential list unavailable:', e))
    return () => {
      current = false
    }
  }, [])
  return slugs
}

function QuestionRow({
  item,
  picked,
  showCompany,
  mark,
  onToggle,
}: {
  item: QuestionListItem
  picked: boolean
  showCompany: boolean
  mark?: 'solved' | 'attempted'
  onToggle: () => void
}) {
  const [first, ...others] = item.companies
  return (
    <tr
      data-testid="oa-bank-row"
      data-slug={item.slug}
      onClick={onToggle}
      className="cursor-pointer border-t hover:bg-[var(--surface-2)]"
      style={{ borderColor: 'var(--line)' }}
    >
      <td className="py-2 pr-2 pl-3">
        <input type="checkbox" checked={picked} readOnly aria-label={`Pick ${item.title}`} />
      </td>
      <td className="py-2 pr-2">
        <span className="flex items-center gap-2">
          {mark && (
            <span title={mark === 'solved' ? 'Solved' : 'Attempted'}>
              <Check size={13} style={{ color: mark === 'solved' ? '#16a34a' : '#f59e0b' }} />
            </span>
          )}
          <span style={{ color: 'var(--ink)' }}>{item.title}</span>
          {item.rating !== null && (
            <span title="Codeforces rating" className="rounded px-1 text-[10px] font-semibold" style={soft}>
              {item.rating}
            </span>
          )}
        </span>
      </td>
      <td className="py-2 pr-2 text-xs font-semibold" style={{ color: difficultyText(item.difficulty) }}>
        {item.difficulty}
      </td>
      <td className="py-2 pr-2 text-xs" style={soft}>
        {normalizeTopic(item.topic)}
      </td>
      {showCompany && (
        <td className="py-2 pr-2 text-xs" style={soft}>
          {first ? `${first}${others.length ? ` +${others.length}` : ''}` : '—'}
        </td>
      )}
      <td className="py-2 pr-3">
        {item.problemUrl && (
          <a
            href={item.problemUrl}
            target="_blank"
            rel="noreferrer"
            onClick={(e) => e.stopPropagation()}
            aria-label="Open the problem page"
            style={soft}
          >
            <ExternalLink size={13} />
          </a>
        )}
      </td>
    </tr>
  )
}

export default function OABuilderPage() {
  const { PageShell } = useFrameParts()
  // the frame's right panel shows from 1280 px; below that the cart and settings stand in the page
  const wide = useMediaQuery('(min-width: 1280px)')
  const navigate = useNavigate()
  const { createAttempt } = useAttemptActions()
  const { createTemplate } = useTemplateActions()
  const [state, dispatch] = useReducer(builderReducer, undefined, initialBuilder)
  const { bank, picks, form, filters, lcFilter, topicQuery, companyQuery, allCompanies, showAttempted } = state
  const [added, setAdded] = useState<number | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [starting, setStarting] = useState(false)
  const [guide, setGuide] = useState(() => readLocal(GUIDE_KEY) !== '1')
  const addedTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => void (addedTimer.current && clearTimeout(addedTimer.current)), [])

  const current = bankByKey(bank)
  const tab = BANK_TABS.find((t) => t.banks.includes(bank)) ?? BANK_TABS[0]
  // the open tab's section, and for a group tab every source, to show their counts
  const loadingSection = useSectionBank(current.section)
  const [a, b = a, c = a] = [...new Set(tab.banks.map((key) => bankByKey(key).section))]
  useSectionBank(a)
  useSectionBank(b)
  useSectionBank(c)
  const progress = useBankProgress(current.section)
  const essential = useEssentialSlugs()

  const all = useMemo(() => {
    const items = bankItems(bank, getSectionEntries(current.section))
    return current.source === 'LeetCode' ? leetCodeSubset(items, lcFilter, essential) : items
    // the cache's items change when the section's load ends, which `loadingSection` tells
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bank, current.section, current.source, lcFilter, essential, loadingSection])

  const ratingMin = filters.ratingMin.trim() === '' ? null : Number(filters.ratingMin)
  const ratingMax = filters.ratingMax.trim() === '' ? null : Number(filters.ratingMax)
  const filtered = useMemo(() => {
    const q = filters.search.trim().toLowerCase()
    return filterPool(all, {
      difficulties: filters.difficulties,
      topics: filters.topics,
      companies: filters.companies,
      ratingMin,
      ratingMax,
    }).filter((item) => q === '' || item.title.toLowerCase().includes(q) || item.slug.includes(q))
  }, [all, filters, ratingMin, ratingMax])

  const isCf = bank === 'cp'
  const topics = useMemo(() => [...new Set(all.map((q) => normalizeTopic(q.topic)))].sort(), [all])
  const companies = useMemo(() => {
    const counts = new Map<string, number>()
    for (const q of all) for (const c of q.companies) counts.set(c, (counts.get(c) ?? 0) + 1)
    return [...counts.entries()].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0])).map(([c]) => c)
  }, [all])
  const hasRating = all.some((q) => q.rating !== null)
  const pickedKeys = new Set(picks.map((p) => p.key))
  const isDone = (slug: string) => progress.isSolved(slug) || progress.isAttempted(slug)
  const fresh = filtered.filter((q) => !isDone(q.slug))
  const attempted = filtered.filter((q) => isDone(q.slug))
  const conflicts = conflictingSources(picks, current.section)
  const sections = pickedSections(picks, form.sectionOrder)
  const calculated = calculatedDuration(form, picks)
  const mode = examMode(form.mode)
  const set = <K extends keyof BuilderForm>(key: K, value: BuilderForm[K]) =>
    dispatch({ type: 'set', patch: { [key]: value } })

  // the timers decide the duration outside "Whole OA"
  useEffect(() => {
    if (calculated !== null) dispatch({ type: 'calculated-duration', minutes: calculated })
  }, [calculated])

  const sectionCount = (key: BankKey) => bankItems(key, getSectionEntries(bankByKey(key).section)).length

  function openTab(t: (typeof BANK_TABS)[number]) {
    dispatch({ type: 'open-tab', tab: t })
  }

  function quickGenerate(n: number) {
    const pool = filtered.length > 0 ? filtered : all
    const { questions } = selectQuestions({
      pool,
      count: n,
      mode: STANDARD_MODE,
      avoidSlugs: picks.filter((p) => p.item.section === current.section).map((p) => p.item.slug),
    })
    const before = withoutConflicts(picks, current.section)
    const count = addPicks(before, questions).length - before.length
    dispatch({ type: 'add-picks', section: current.section, items: questions })
    setAdded(count)
    if (addedTimer.current) clearTimeout(addedTimer.current)
    addedTimer.current = setTimeout(() => setAdded(null), 1800)
  }

  const moveSection = (section: string, by: -1 | 1) => dispatch({ type: 'move-section', section, by })

  async function start() {
    if (starting) return
    setError(null)
    if (picks.length === 0) {
      setError('Pick at least one problem (or use Auto-fill).')
      return
    }
    if (!isValidDuration(Number(form.duration))) {
      setError(`Enter a duration between ${DURATION_BOUNDS.min} and ${DURATION_BOUNDS.max} minutes.`)
      return
    }
    setStarting(true)
    try {
      const template = buildTemplate(form, picks)
      const templateId = form.saveTemplate ? await createTemplate(template) : null
      const id = await createAttempt(launchRequest(template, templateId))
      void navigate(`/oa/${id}`, { replace: true })
    } catch (e) {
      console.error('[OABuilder] start failed:', e)
      setError(e instanceof Error && e.message ? e.message : 'Could not start the OA.')
      setStarting(false)
    }
  }

  const counts = Object.fromEntries(DIFFICULTIES.map((d) => [d, picks.filter((p) => p.item.difficulty === d).length]))
  const activeChips = activeFilterChips(filters).map((c) => ({ label: c.label, clear: () => dispatch(c.clear) }))

  const shownTopics = topics.filter((t) => t.toLowerCase().includes(topicQuery.trim().toLowerCase()))
  const companyFilter = companyQuery.trim().toLowerCase()
  const shown = shownCompanies(companies, filters.companies, companyQuery, allCompanies)

  const table = (rows: QuestionListItem[], marked: boolean) => (
    <table className="w-full text-left text-sm">
      <thead>
        <tr className="text-xs" style={soft}>
          <th className="w-8 py-2 pl-3" />
          <th className="py-2">Problem</th>
          <th className="py-2">Difficulty</th>
          <th className="py-2">Topic</th>
          {!isCf && <th className="py-2">Company</th>}
          <th />
        </tr>
      </thead>
      <tbody>
        {rows.map((item) => (
          <QuestionRow
            key={item.slug}
            item={item}
            picked={pickedKeys.has(`${item.section}:${item.slug}`)}
            showCompany={!isCf}
            mark={marked ? (progress.isSolved(item.slug) ? 'solved' : 'attempted') : undefined}
            onToggle={() => dispatch({ type: 'toggle-pick', item })}
          />
        ))}
      </tbody>
    </table>
  )

  const invalidDuration = !isValidDuration(Number(form.duration))
  const minutesInput = (p: Pick) => {
    if (form.timeLimits === 'overall') return null
    const section = form.timeLimits === 'section'
    const sectionDefault = form.sectionQuestionMins[p.item.section]
    const base =
      sectionDefault !== undefined && sectionDefault !== ''
        ? Number(sectionDefault)
        : sectionDefaultMins(p.item.section, picks)
    return (
      <input
        type="number"
        min={section ? 0 : 1}
        className={`${inputClass} w-14`}
        data-testid="oa-question-mins"
        placeholder={section ? (base === 0 ? 'off' : String(base)) : form.perQuestionDefault}
        title={
          section ? 'Minutes for THIS question (blank = section default, 0 = no timer)' : 'Minutes for this question'
        }
        value={form.questionMins[p.item.slug] ?? ''}
        onChange={(e) => set('questionMins', { ...form.questionMins, [p.item.slug]: e.target.value })}
        onClick={(e) => e.stopPropagation()}
      />
    )
  }

  const cart = (
    <section data-testid="oa-cart" className="flex flex-col gap-3 rounded-xl border p-4" style={panel}>
      <div className="flex items-center justify-between">
        <h2 className="font-semibold" style={{ color: 'var(--heading)' }}>
          Your OA
        </h2>
        {picks.length > 0 && (
          <button
            type="button"
            className="text-xs font-medium"
            style={soft}
            onClick={() => dispatch({ type: 'clear-picks' })}
          >
            Clear
          </button>
        )}
      </div>
      {picks.length === 0 ? (
        <div className="flex flex-col items-start gap-2 text-sm" style={soft}>
          <p>
            No questions yet.<span> Tick some or auto-fill.</span>
          </p>
          <button
            type="button"
            onClick={() => quickGenerate(3)}
            className="flex items-center gap-1 rounded-lg border px-3 py-1.5 text-sm font-medium"
            style={{ borderColor: 'var(--line)', color: 'var(--blue)' }}
          >
            <Sparkles size={14} /> Generate a balanced OA
          </button>
        </div>
      ) : (
        <>
          <div className="flex items-center justify-between text-sm">
            <span style={{ color: 'var(--ink)' }} data-testid="oa-cart-count">
              {picks.length === 1 ? '1 question' : `${picks.length} questions`} selected
            </span>
            <span style={soft}>{Math.round(Number(form.duration) * mode.timeScale) || 0} min</span>
          </div>
          <div
            className="flex gap-1"
            title={`Easy ${counts.Easy} · Medium ${counts.Medium} · Hard ${counts.Hard}`}
            aria-label={`Easy ${counts.Easy} · Medium ${counts.Medium} · Hard ${counts.Hard}`}
          >
            {picks.map((p) => (
              <span
                key={p.key}
                className="h-2 w-2 rounded-full"
                style={{ background: DIFFICULTY_COLORS[p.item.difficulty] ?? 'var(--line-strong)' }}
              />
            ))}
          </div>
          {form.timeLimits === 'section' && (
            <ol className="flex flex-col gap-1 text-xs">
              {sections.map((s, i) => (
                <li key={s} className="flex items-center justify-between gap-2" style={{ color: 'var(--ink)' }}>
                  <span>
                    Section {i + 1}: {SECTION_LABELS[s] ?? s}{' '}
                    <span style={soft}>{picks.filter((p) => p.item.section === s).length}Q</span>
                  </span>
                  <span className="flex gap-1">
                    <button type="button" aria-label="Move up" disabled={i === 0} onClick={() => moveSection(s, -1)}>
                      <ArrowUp size={13} />
                    </button>
                    <button
                      type="button"
                      aria-label="Move down"
                      disabled={i === sections.length - 1}
                      onClick={() => moveSection(s, 1)}
                    >
                      <ArrowDown size={13} />
                    </button>
                  </span>
                </li>
              ))}
            </ol>
          )}
          <ol className="flex max-h-72 flex-col gap-1 overflow-y-auto text-sm">
            {picks.map((p, i) => (
              <li key={p.key} data-testid="oa-cart-item" className="flex flex-wrap items-center gap-x-2 gap-y-1">
                <span className="w-5 text-xs" style={soft}>
                  {i + 1}
                </span>
                <span className="min-w-[7rem] flex-1 truncate" style={{ color: 'var(--ink)' }} title={p.item.title}>
                  {p.item.title}
                </span>
                <span
                  className="rounded px-1 text-[10px] font-bold"
                  style={{ background: 'var(--surface-2)', color: 'var(--text-soft)' }}
                >
                  {SECTION_BADGES[p.item.section] ?? 'DSA'}
                </span>
                <span className="text-[11px] font-semibold" style={{ color: difficultyText(p.item.difficulty) }}>
                  {p.item.difficulty}
                </span>
                {minutesInput(p)}
                <button
                  type="button"
                  aria-label={`Remove ${p.item.title}`}
                  onClick={() => dispatch({ type: 'remove-pick', key: p.key })}
                  style={soft}
                >
                  <X size={13} />
                </button>
              </li>
            ))}
          </ol>
        </>
      )}
    </section>
  )

  const marks = (key: 'codingMarks' | 'correctMarks') => (
    <div className="flex gap-2">
      {DIFFICULTIES.map((d) => (
        <label key={d} className="flex flex-col text-[11px]" style={soft}>
          {d}
          <input
            type="number"
            min={0}
            className={`${inputClass} w-16`}
            value={form[key][d]}
            onChange={(e) => set(key, { ...form[key], [d]: e.target.value })}
          />
        </label>
      ))}
    </div>
  )

  const timeChoice = (key: TimeLimits, label: string, line: string) => (
    <button
      type="button"
      data-testid={`oa-time-${key}`}
      aria-pressed={form.timeLimits === key}
      onClick={() => set('timeLimits', key)}
      className="flex flex-1 flex-col rounded-lg border px-2 py-1.5 text-left"
      style={{
        borderColor: form.timeLimits === key ? 'var(--blue)' : 'var(--line)',
        background: form.timeLimits === key ? 'color-mix(in srgb, var(--blue) 10%, transparent)' : 'transparent',
      }}
    >
      <span className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
        {label}
      </span>
      <span className="text-[11px]" style={soft}>
        {line}
      </span>
    </button>
  )

  const settings = (
    <section data-testid="oa-settings" className="flex flex-col gap-4 rounded-xl border p-4" style={panel}>
      <Field label="Title">
        <input
          className={inputClass}
          aria-label="Title"
          value={form.title}
          onChange={(e) => set('title', e.target.value)}
        />
      </Field>
      <Field label="Mode">
        <div className="text-sm">
          <span className="font-semibold" style={{ color: 'var(--ink)' }}>
            {mode.label}
          </span>
          <p className="text-xs" style={soft}>
            {mode.description}
          </p>
        </div>
      </Field>
      <Field label="Duration">
        <div className="flex items-center gap-2">
          <input
            type="number"
            min={DURATION_BOUNDS.min}
            max={DURATION_BOUNDS.max}
            data-testid="oa-duration"
            aria-label="Duration in minutes"
            title="OA duration in minutes"
            className={`${inputClass} w-20`}
            value={form.duration}
            disabled={form.timeLimits !== 'overall'}
            onChange={(e) => set('duration', e.target.value)}
          />
          <span className="text-xs" style={soft}>
            min
          </span>
        </div>
        {form.timeLimits !== 'overall' && (
          <span className="text-xs" style={soft} title='Switch Time limits to "Whole OA" to set this manually.'>
            {' '}
            Calculated from timers below.
          </span>
        )}
        {invalidDuration && (
          <span className="text-xs" style={{ color: 'var(--red)' }}>
            {' '}
            Enter a whole number from {DURATION_BOUNDS.min} to {DURATION_BOUNDS.max}.
          </span>
        )}
      </Field>
      <Field label="Marking scheme">
        <span
          className="text-xs font-semibold"
          style={{ color: 'var(--ink)' }}
          title="Partial credit for passed tests."
        >
          {' '}
          Per DSA Problem <span style={soft}>Full marks if solved.</span>
        </span>
        {marks('codingMarks')}
        <span className="text-xs font-semibold" style={{ color: 'var(--ink)' }}>
          {' '}
          Per correct MCQ
        </span>
        {marks('correctMarks')}
        <label className="flex items-center gap-2 text-xs font-semibold" style={{ color: 'var(--ink)' }}>
          <span>
            {' '}
            Per wrong MCQ <span style={soft}>(any difficulty)</span>
          </span>
          <input
            type="number"
            min={0}
            step={0.25}
            className={`${inputClass} w-16`}
            value={form.negativeMarks}
            onChange={(e) => set('negativeMarks', e.target.value)}
          />
        </label>
        <span className="text-xs" style={soft}>
          Skipped questions score 0.
        </span>
      </Field>
      <Field label="Time limits">
        <div className="flex flex-col gap-2">
          {timeChoice('overall', 'Whole OA', 'One timer for everything.')}
          {timeChoice('question', 'Per question', 'Own timer per question.')}
          {timeChoice('section', 'Per section', 'Shared timer per section.')}
        </div>
        {form.timeLimits === 'question' && (
          <div className="flex flex-col gap-1 text-xs" style={soft}>
            <label className="flex items-center gap-2">
              Default per question:
              <input
                type="number"
                min={1}
                className={`${inputClass} w-16`}
                value={form.perQuestionDefault}
                onChange={(e) => set('perQuestionDefault', e.target.value)}
              />
              min
            </label>
            <span>Override any question above.</span>
          </div>
        )}
        {form.timeLimits === 'section' && (
          <div className="flex flex-col gap-2 text-xs" style={soft}>
            {sections.map((s, i) => (
              <div key={s} className="flex flex-wrap items-center gap-2" data-testid={`oa-section-${s}`}>
                <span style={{ color: 'var(--ink)' }}>
                  S{i + 1}: {SECTION_LABELS[s] ?? s} · {picks.filter((p) => p.item.section === s).length}Q
                </span>
                <input
                  type="number"
                  min={0}
                  className={`${inputClass} w-14`}
                  placeholder={sectionDefaultMins(s, picks) === 0 ? 'off' : String(sectionDefaultMins(s, picks))}
                  title="Minutes each question in this section gets (blank = default, 0 = off). Fine-tune individual questions in the list above."
                  aria-label="min/Q"
                  value={form.sectionQuestionMins[s] ?? ''}
                  onChange={(e) => set('sectionQuestionMins', { ...form.sectionQuestionMins, [s]: e.target.value })}
                />
                min/Q
                <input
                  type="number"
                  min={0}
                  className={`${inputClass} w-16`}
                  aria-label="Section total"
                  value={form.sectionTotals[s] ?? ''}
                  onChange={(e) => set('sectionTotals', { ...form.sectionTotals, [s]: e.target.value })}
                />
                total
              </div>
            ))}
            <span
              title={`Blank total = min/Q × questions (non-DSA default: ${DEFAULT_QUESTION_MINS} min/Q). Per-question overrides live next to each question above. min/Q 0 = no question timer.`}
            >
              Blank uses default timing.
            </span>
            <label
              className="flex items-center gap-2"
              title="Used only for a section with no total and no question timers (e.g. DSA with min/Q off)"
            >
              Fallback section total
              <input
                type="number"
                min={1}
                className={`${inputClass} w-16`}
                value={form.fallbackSectionTotal}
                onChange={(e) => set('fallbackSectionTotal', e.target.value)}
              />
              min
            </label>
            <label
              className="flex items-center gap-2"
              title="Once a section's timer expires or you submit it, you move to the next and can't go back. Reorder sections above with the arrows."
            >
              <input type="checkbox" checked={form.oneWay} onChange={(e) => set('oneWay', e.target.checked)} /> One-way
              sections
            </label>
            <label
              className="flex items-center gap-2"
              title='One question at a time. Move on by submitting, clicking "Next Q" to give up, or when its timer runs out. No going back.'
            >
              <input type="checkbox" checked={form.sequential} onChange={(e) => set('sequential', e.target.checked)} />{' '}
              Sequential questions
            </label>
          </div>
        )}
        {form.timeLimits !== 'overall' && (
          <span className="text-xs" style={soft}>
            {' '}
            Global timer still applies.
          </span>
        )}
      </Field>
      <Field label="Integrity policy">
        <div className="grid grid-cols-2 gap-2">
          {POLICY_CHOICES.map((p) => (
            <button
              key={p.key}
              type="button"
              data-testid={`oa-policy-${p.key}`}
              title={p.description}
              aria-pressed={form.integrity === p.key}
              onClick={() => set('integrity', p.key)}
              className="flex flex-col rounded-lg border px-2 py-1.5 text-left"
              style={{
                borderColor: form.integrity === p.key ? 'var(--blue)' : 'var(--line)',
                background:
                  form.integrity === p.key ? 'color-mix(in srgb, var(--blue) 10%, transparent)' : 'transparent',
              }}
            >
              <span className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
                {p.label}
              </span>
              <span className="text-[11px]" style={soft}>
                {p.short}
              </span>
            </button>
          ))}
        </div>
      </Field>
      <Field label="Camera monitoring">
        <label
          className="flex items-center gap-2 text-sm"
          style={{ color: 'var(--ink)' }}
          title="Video never leaves your device. Only integrity events are logged."
        >
          <input
            type="checkbox"
            data-testid="oa-camera"
            checked={form.camera}
            onChange={(e) => set('camera', e.target.checked)}
          />
          Local camera monitoring
        </label>
      </Field>
      <Field label="Visibility">
        <div className="flex gap-2">
          {(['private', 'public'] as const).map((v) => (
            <Chip key={v} active={form.visibility === v} onClick={() => set('visibility', v)}>
              {v}
            </Chip>
          ))}
        </div>
      </Field>
      <label className="flex items-center gap-2 text-sm" style={{ color: 'var(--ink)' }}>
        <input
          type="checkbox"
          data-testid="oa-save-template"
          checked={form.saveTemplate}
          onChange={(e) => set('saveTemplate', e.target.checked)}
        />{' '}
        Save as reusable template
      </label>
      {error && (
        <p role="alert" className="text-sm" style={{ color: 'var(--red)' }}>
          {error}
        </p>
      )}
      <button
        type="button"
        data-testid="oa-start"
        disabled={starting}
        onClick={() => void start()}
        className="flex items-center justify-center gap-2 rounded-lg px-4 py-2 font-semibold text-white disabled:opacity-60"
        style={{ background: 'var(--blue-fill)' }}
      >
        <Rocket size={16} />
        {form.saveTemplate ? 'Start OA & Save' : 'Start OA'}
      </button>
      <span className="text-center text-xs" style={soft}>
        Starts immediately. Can&apos;t pause.
      </span>
    </section>
  )

  return (
    <PageShell
      title="Create an OA"
      backTo="/oa"
      backLabel="OA Simulator"
      rightPanel={
        wide ? (
          <div className="flex flex-col gap-4">
            {cart}
            {settings}
          </div>
        ) : undefined
      }
    >
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-[minmax(0,1fr)_18rem] lg:items-start xl:block">
        <div className="flex min-w-0 flex-col gap-4">
          {guide ? (
            <Guide
              onDismiss={() => {
                writeLocal(GUIDE_KEY, '1')
                setGuide(false)
              }}
            />
          ) : (
            <button
              type="button"
              className="flex w-fit items-center gap-1 text-xs"
              style={soft}
              onClick={() => {
                try {
                  window.localStorage.removeItem(GUIDE_KEY)
                } catch {
                  // nothing stored to remove
                }
                setGuide(true)
              }}
            >
              <CircleHelp size={13} /> How does this work?
            </button>
          )}

          <nav className="flex flex-wrap gap-2" aria-label="Question banks">
            {BANK_TABS.map((t) => (
              <Chip key={t.label} active={t === tab} onClick={() => openTab(t)}>
                {t.label}
              </Chip>
            ))}
          </nav>
          {tab.banks.length > 1 && (
            <div className="flex flex-wrap gap-2" aria-label="Sources">
              {tab.banks.map((key) => (
                <Chip key={key} active={bank === key} onClick={() => dispatch({ type: 'choose-bank', bank: key })}>
                  {bankByKey(key).source} ({sectionCount(key)})
                </Chip>
              ))}
            </div>
          )}
          {current.source === 'LeetCode' && (
            <div className="flex gap-2">
              {(
                [
                  ['all', 'All'],
                  ['essential', 'Essential'],
                  ['extra', 'Extra'],
                ] as const
              ).map(([key, label]) => (
                <Chip
                  key={key}
                  active={lcFilter === key}
                  onClick={() => dispatch({ type: 'leetcode-filter', filter: key })}
                >
                  {label}
                </Chip>
              ))}
            </div>
          )}
          {conflicts.length > 0 && (
            <p
              data-testid="oa-conflict-note"
              className="rounded-lg border px-3 py-2 text-xs"
              style={{ ...panel, ...soft }}
            >
              Picking a{' '}
              {current.source === 'Codeforces' ? 'Codeforces' : current.source === 'LeetCode' ? 'LeetCode' : 'DSA'}{' '}
              problem will remove your {conflicts.join(' / ')} picks — an OA&apos;s coding section is DSA Problems,
              Codeforces, or LeetCode, never more than one.
            </p>
          )}

          <section className="flex flex-col gap-3 rounded-xl border p-4" style={panel}>
            <input
              className={inputClass}
              placeholder="Search questions by title or slug…"
              value={filters.search}
              onChange={(e) => dispatch({ type: 'filter-text', key: 'search', value: e.target.value })}
            />
            <Field label="Difficulty">
              <div className="flex flex-wrap gap-2">
                {DIFFICULTIES.map((d) => (
                  <Chip
                    key={d}
                    active={filters.difficulties.includes(d)}
                    onClick={() => dispatch({ type: 'filter-toggle', key: 'difficulties', value: d })}
                  >
                    {d} ({all.filter((q) => q.difficulty === d).length})
                  </Chip>
                ))}
              </div>
            </Field>
            {topics.length > 0 && (
              <Field label="Topic">
                {topics.length > 8 && (
                  <input
                    className={`${inputClass} w-48`}
                    placeholder="Filter topics…"
                    value={topicQuery}
                    onChange={(e) => dispatch({ type: 'topic-query', value: e.target.value })}
                  />
                )}
                <div className="flex flex-wrap gap-2">
                  {shownTopics.map((t) => (
                    <Chip
                      key={t}
                      active={filters.topics.includes(t)}
                      onClick={() => dispatch({ type: 'filter-toggle', key: 'topics', value: t })}
                    >
                      {t}
                    </Chip>
                  ))}
                  {shownTopics.length === 0 && (
                    <span className="text-xs" style={soft}>
                      No topics match &quot;{topicQuery}&quot;.
                    </span>
                  )}
                </div>
              </Field>
            )}
            {!isCf && companies.length > 0 && (
              <Field label="Company">
                <input
                  className={`${inputClass} w-48`}
                  placeholder="Filter companies…"
                  value={companyQuery}
                  onChange={(e) => dispatch({ type: 'company-query', value: e.target.value })}
                />
                <div className="flex flex-wrap gap-2">
                  {shown.map((c) => (
                    <Chip
                      key={c}
                      active={filters.companies.includes(c)}
                      onClick={() => dispatch({ type: 'filter-toggle', key: 'companies', value: c })}
                    >
                      {c}
                    </Chip>
                  ))}
                  {shown.length === 0 && (
                    <span className="text-xs" style={soft}>
                      No companies match &quot;{companyQuery}&quot;.
                    </span>
                  )}
                  {!allCompanies && !companyFilter && companies.length > 24 && (
                    <button
                      type="button"
                      className="text-xs"
                      style={{ color: 'var(--blue)' }}
                      onClick={() => dispatch({ type: 'all-companies' })}
                    >
                      Show all {companies.length} companies →
                    </button>
                  )}
                </div>
              </Field>
            )}
            {hasRating && (
              <Field label="Rating">
                <div className="flex items-center gap-2">
                  <input
                    type="number"
                    className={`${inputClass} w-20`}
                    placeholder="Min"
                    value={filters.ratingMin}
                    onChange={(e) => dispatch({ type: 'filter-text', key: 'ratingMin', value: e.target.value })}
                  />
                  <input
                    type="number"
                    className={`${inputClass} w-20`}
                    placeholder="Max"
                    value={filters.ratingMax}
                    onChange={(e) => dispatch({ type: 'filter-text', key: 'ratingMax', value: e.target.value })}
                  />
                </div>
              </Field>
            )}
            {activeChips.length > 0 && (
              <div className="flex flex-wrap gap-2">
                {activeChips.map((c) => (
                  <button
                    key={c.label}
                    type="button"
                    onClick={c.clear}
                    className="flex items-center gap-1 rounded-full px-2 py-0.5 text-xs"
                    style={{ background: 'var(--surface-2)', color: 'var(--ink)' }}
                  >
                    {c.label} <X size={11} />
                  </button>
                ))}
              </div>
            )}
          </section>

          <section className="flex flex-wrap items-center gap-2" data-testid="oa-quick-generate">
            <span className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
              Quick generate
            </span>
            {[2, 3, 4].map((n) => (
              <button
                key={n}
                type="button"
                disabled={all.length === 0}
                onClick={() => quickGenerate(n)}
                className="flex items-center gap-1 rounded-lg border px-2.5 py-1 text-xs font-medium disabled:opacity-50"
                style={{ borderColor: 'var(--line)', color: 'var(--blue)' }}
              >
                <Sparkles size={12} /> Balanced ({n})
              </button>
            ))}
            {added !== null && (
              <span className="text-xs font-medium" style={{ color: 'var(--green)' }}>
                <Check size={12} className="inline" /> Added {added === 1 ? '1 question' : `${added} questions`}
              </span>
            )}
          </section>

          <section data-testid="oa-bank" className="rounded-xl border" style={panel}>
            <div className="flex items-center justify-between px-4 pt-3">
              <h2 className="font-semibold" style={{ color: 'var(--heading)' }}>
                Question bank
              </h2>
              <span className="text-xs" style={soft}>
                {plural(filtered.length, 'question')} ·{' '}
                {DIFFICULTIES.map((d) => `${d} ${filtered.filter((q) => q.difficulty === d).length}`).join(' · ')}
              </span>
            </div>
            {loadingSection && all.length === 0 ? (
              <p className="px-4 py-6 text-sm" style={soft}>
                Loading…
              </p>
            ) : filtered.length === 0 ? (
              <div className="flex flex-col items-start gap-2 px-4 py-6 text-sm" style={soft}>
                No problems match these filters.
                <button
                  type="button"
                  className="text-sm font-medium"
                  style={{ color: 'var(--blue)' }}
                  onClick={() => dispatch({ type: 'clear-filters' })}
                >
                  Clear filters
                </button>
              </div>
            ) : (
              <>
                {fresh.length > 0 ? (
                  table(fresh, false)
                ) : (
                  <p className="px-4 py-4 text-sm" style={soft}>
                    Nothing fresh left in this filter — everything&apos;s in Attempted below.
                  </p>
                )}
                {attempted.length > 0 && (
                  <div className="border-t" style={{ borderColor: 'var(--line)' }}>
                    <button
                      type="button"
                      className="flex items-center gap-1 px-4 py-2 text-xs font-semibold"
                      style={soft}
                      onClick={() => dispatch({ type: 'toggle-attempted' })}
                    >
                      {showAttempted ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
                      Attempted ({attempted.length})
                    </button>
                    {showAttempted && table(attempted, true)}
                  </div>
                )}
              </>
            )}
          </section>
        </div>
        {!wide && (
          <div className="flex flex-col gap-4 lg:sticky lg:top-4 lg:max-h-[calc(100vh-2rem)] lg:overflow-y-auto">
            {cart}
            {settings}
          </div>
        )}
      </div>
    </PageShell>
  )
}
