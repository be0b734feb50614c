// The runner's toolbar: the language picker (the question's languages, those without a toolchain
// here greyed out), the layout picker, reset, the timer, and Run All / Submit.

import { Info, Loader2, MessageSquare, Play, RotateCcw, Send } from 'lucide-react'
import { QuestionTimer } from '@/content'
import { languageGroups, languages } from './languages'
import { LAYOUTS, type RunnerLayoutState } from './RunnerLayout'

export interface RunnerToolbarProps {
  /** The picker's languages, in order. */
  pickerKeys: string[]
  language: string
  onLanguage: (key: string) => void
  layout: RunnerLayoutState
  onReset: () => void
  /** The question's timer, keyed by the question. */
  timer: { section: string; slug: string } | null
  canRun: boolean
  runningAll: boolean
  onRunAll: () => void
  /** Null when there is nothing to submit against. */
  submit: { submitting: boolean; onSubmit: () => void } | null
}

export function RunnerToolbar({
  pickerKeys,
  language,
  onLanguage,
  layout: { layout, setLayout, zenChat, setZenChat },
  onReset,
  timer,
  canRun,
  runningAll,
  onRunAll,
  submit,
}: RunnerToolbarProps) {
  const groups = languageGroups(pickerKeys)
  const anyUnavailable = pickerKeys.some((k) => !languages[k].available)
  return (
    <div
      className="flex flex-wrap items-center gap-2 border-b border-[var(--line)] px-3 py-2"
      data-testid="runner-toolbar"
    >
      <select
        aria-label="Language"
        className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-2 py-1 text-sm text-[var(--ink)]"
        value={language}
        onChange={(e) => onLanguage(e.target.value)}
      >
        {groups.map(([group, keys]) => (
          <optgroup key={group} label={group}>
            {keys.map((k) => (
              <option key={k} value={k} disabled={!languages[k].available}>
                {languages[k].label}
              </option>
            ))}
          </optgroup>
        ))}
        {!pickerKeys.includes(language) && <option value={language}>{languages[language]?.label ?? language}</option>}
      </select>
      {anyUnavailable && (
        <span
          title="Greyed-out languages in the picker aren't supported by the local runner yet."
          data-testid="languages-info"
          className="text-[var(--text-soft)]"
        >
          <Info size={15} />
        </span>
      )}
      <div
        className="flex items-center gap-0.5 rounded-lg border border-[var(--line)] p-0.5"
        role="group"
        aria-label="Layout"
      >
        {LAYOUTS.map(([key, Icon, title]) => (
          <button
            key={key}
            type="button"
            title={title}
            aria-pressed={layout === key}
            data-layout={key}
            className="rounded-md p-1"
            style={{ background: layout === key ? 'var(--surface-2, rgba(148,163,184,0.2))' : undefined }}
            onClick={() => setLayout(key)}
          >
            <Icon size={15} />
          </button>
        ))}
      </div>
      <button
        type="button"
        title="Reset to starter code"
        aria-label="Reset to starter code"
        className="rounded-md p-1 text-[var(--text-soft)]"
        onClick={onReset}
      >
        <RotateCcw size={15} />
      </button>
      <div className="ml-auto flex items-center gap-2">
        {timer && <QuestionTimer section={timer.section} slug={timer.slug} />}
        {layout === 'zen' && (
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg border border-[var(--line)] px-3 py-1 text-sm"
            aria-pressed={zenChat}
            onClick={() => setZenChat(!zenChat)}
          >
            <MessageSquare size={14} /> AI Help
          </button>
        )}
        <button
          type="button"
          title="Ctrl/Cmd+Enter"
          className="flex items-center gap-1 rounded-lg border border-[var(--line)] px-3 py-1 text-sm font-medium disabled:opacity-50"
          disabled={!canRun}
          onClick={onRunAll}
        >
          {runningAll ? <Loader2 size={14} className="animate-spin" /> : <Play size={14} />} Run All
        </button>
        {submit && (
          <button
            type="button"
            title="Ctrl/Cmd+Shift+Enter"
            className="flex items-center gap-1 rounded-lg px-3 py-1 text-sm font-semibold text-white disabled:opacity-50"
            style={{ background: 'var(--green-fill)' }}
            disabled={submit.submitting}
            onClick={submit.onSubmit}
          >
            {submit.submitting ? <Loader2 size={14} className="animate-spin" /> : <Send size={14} />} Submit
          </button>
        )}
      </div>
    </div>
  )
}
