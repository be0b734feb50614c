// The builder's settings: title, duration, marking, time limits, integrity policy, camera and
// visibility, and the button that starts the OA.

import type { Dispatch } from 'react'
import { Rocket } from 'lucide-react'
import {
  pickedSections,
  sectionDefaultMins,
  type BuilderAction,
  type BuilderState,
  type TimeLimits,
} from './builderModel'
import { DEFAULT_QUESTION_MINS } from './attemptModel'
import { DIFFICULTIES, DURATION_BOUNDS, examMode, isValidDuration } from './oaEngine'
import { POLICY_PRESET_KEYS, POLICY_PRESETS } from './policies'
import { Chip, Field, formSetter, inputClass, panel, SECTION_LABELS, soft } from './builderParts'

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

export interface BuilderSettingsProps {
  state: BuilderState
  dispatch: Dispatch<BuilderAction>
  /** Why the last start did not go ahead. */
  error: string | null
  starting: boolean
  onStart(): void
}

export function BuilderSettings({ state, dispatch, error, starting, onStart }: BuilderSettingsProps) {
  const { picks, form } = state
  const sections = pickedSections(picks, form.sectionOrder)
  const mode = examMode(form.mode)
  const set = formSetter(dispatch)
  const invalidDuration = !isValidDuration(Number(form.duration))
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

  return (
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
        onClick={() => onStart()}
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
}
