// The small pieces the builder's picker, cart and settings share: chips, labelled fields, the
// panel look and the difficulty and section names they show.

import type { Dispatch, ReactNode } from 'react'
import type { BuilderAction, BuilderForm } from './builderModel'
import { readableTone } from '@/core/tone'

export const SECTION_LABELS: Record<string, string> = {
  dsa: 'DSA',
  cp: 'Codeforces (CP)',
  leetcode: 'LeetCode',
  'dsa-technical': 'DSA Technical',
  cs: 'CS Fundamentals',
  aptitude: 'Aptitude',
  'sql-practice': 'SQL Practice',
}

export const DIFFICULTY_COLORS: Record<string, string> = { Easy: '#16a34a', Medium: '#f59e0b', Hard: '#ef4444' }
export const difficultyText = (difficulty: string) => {
  const color = DIFFICULTY_COLORS[difficulty]
  return color && readableTone(color)
}

export const panel = { background: 'var(--surface)', borderColor: 'var(--line)' }
export const soft = { color: 'var(--text-soft)' }

export const inputClass =
  'rounded-md border px-2 py-1 text-sm bg-[var(--surface)] text-[var(--ink)] border-[var(--line)]'

/** Sets one field of the form. */
export const formSetter =
  (dispatch: Dispatch<BuilderAction>) =>
  <K extends keyof BuilderForm>(key: K, value: BuilderForm[K]) =>
    dispatch({ type: 'set', patch: { [key]: value } })

export function Chip({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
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

export function Field({ label, children, tip }: { label: string; children: ReactNode; tip?: string }) {
  return (
    <div className="flex flex-col gap-1.5" title={tip}>
      <span className="text-xs font-semibold tracking-wide uppercase" style={soft}>
        {label}
      </span>
      {children}
    </div>
  )
}
