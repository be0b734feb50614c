// The builder's cart: the picked questions in order, their difficulty dots, the sections' order
// under per-section timers, and each question's own minutes.

import type { Dispatch } from 'react'
import { ArrowDown, ArrowUp, Sparkles, X } from 'lucide-react'
import { pickedSections, sectionDefaultMins, type BuilderAction, type BuilderState, type Pick } from './builderModel'
import { DIFFICULTIES, examMode } from './oaEngine'
import { DIFFICULTY_COLORS, difficultyText, formSetter, inputClass, panel, SECTION_LABELS, soft } from './builderParts'

const SECTION_BADGES: Record<string, string> = {
  cs: 'CS',
  aptitude: 'APT',
  'sql-practice': 'SQL',
  'dsa-technical': 'DSA-T',
  cp: 'CF',
  leetcode: 'LC',
}

export interface BuilderCartProps {
  state: BuilderState
  dispatch: Dispatch<BuilderAction>
  onGenerate(count: number): void
}

export function BuilderCart({ state, dispatch, onGenerate }: BuilderCartProps) {
  const { picks, form } = state
  const sections = pickedSections(picks, form.sectionOrder)
  const mode = examMode(form.mode)
  const set = formSetter(dispatch)
  const moveSection = (section: string, by: -1 | 1) => dispatch({ type: 'move-section', section, by })
  const counts = Object.fromEntries(DIFFICULTIES.map((d) => [d, picks.filter((p) => p.item.difficulty === d).length]))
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

  return (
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
            onClick={() => onGenerate(3)}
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
}
