// The builder's question picker: the bank tabs and sources, the filters, quick generate and the
// bank's table, fresh questions apart from the ones already solved or attempted.

import { useMemo, type Dispatch } from 'react'
import { Check, ChevronDown, ChevronRight, ExternalLink, Sparkles, X } from 'lucide-react'
import type { QuestionListItem } from '@/content'
import {
  activeFilterChips,
  BANK_TABS,
  bankByKey,
  bankItems,
  conflictingSources,
  shownCompanies,
  type BankKey,
  type BuilderAction,
  type BuilderState,
} from './builderModel'
import { DIFFICULTIES, normalizeTopic } from './oaEngine'
import { getSectionEntries } from './useOATemplates'
import { Chip, difficultyText, Field, inputClass, panel, soft } from './builderParts'
import type { BuilderPool } from './useBuilderPool'

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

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

export interface BuilderPickerProps {
  state: BuilderState
  dispatch: Dispatch<BuilderAction>
  pool: BuilderPool
  /** How many questions the last quick generate added, while its note shows. */
  added: number | null
  onGenerate(count: number): void
}

export function BuilderPicker({ state, dispatch, pool, added, onGenerate }: BuilderPickerProps) {
  const { bank, picks, filters, lcFilter, topicQuery, companyQuery, allCompanies, showAttempted } = state
  const { current, tab, loadingSection, progress, all, filtered } = pool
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
  const sectionCount = (key: BankKey) => bankItems(key, getSectionEntries(bankByKey(key).section)).length

  function openTab(t: (typeof BANK_TABS)[number]) {
    dispatch({ type: 'open-tab', tab: t })
  }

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

  return (
    <>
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
        <p data-testid="oa-conflict-note" className="rounded-lg border px-3 py-2 text-xs" style={{ ...panel, ...soft }}>
          Picking a{' '}
          {current.source === 'Codeforces' ? 'Codeforces' : current.source === 'LeetCode' ? 'LeetCode' : 'DSA'} problem
          will remove your {conflicts.join(' / ')} picks — an OA&apos;s coding section is DSA Problems, Codeforces, or
          LeetCode, never more than one.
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
            onClick={() => onGenerate(n)}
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
    </>
  )
}
