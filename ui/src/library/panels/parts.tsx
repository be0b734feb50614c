// Pieces the answer panels share: option buttons with their after-submit colours, the panel frame
// and its small headings.

import type { ReactNode } from 'react'
import { optionLabel } from './answers'

export type OptionState = 'idle' | 'chosen' | 'right' | 'wrong'

const OPTION_STYLE: Record<OptionState, string> = {
  idle: 'border-[var(--line)] bg-[var(--surface)]',
  chosen: 'border-[var(--blue)] bg-[color-mix(in_srgb,var(--blue)_12%,transparent)]',
  right: 'border-[var(--green)] bg-[color-mix(in_srgb,var(--green)_14%,transparent)]',
  wrong: 'border-[#ef4444] bg-[color-mix(in_srgb,#ef4444_12%,transparent)]',
}

/** The right option green and a wrongly chosen one red once submitted; the choice blue before. */
export function optionState(index: number, chosen: number | null, submitted: boolean, correct: number): OptionState {
  if (!submitted) return index === chosen ? 'chosen' : 'idle'
  if (index === correct) return 'right'
  return index === chosen ? 'wrong' : 'idle'
}

export function OptionList({
  options,
  letters,
  chosen,
  submitted,
  correct,
  onChoose,
}: {
  options: string[]
  letters: number
  chosen: number | null
  submitted: boolean
  correct: number
  onChoose: (index: number) => void
}) {
  return (
    <div className="flex flex-col gap-2" role="radiogroup">
      {options.map((option, i) => {
        const state = optionState(i, chosen, submitted, correct)
        return (
          <button
            key={i}
            type="button"
            role="radio"
            aria-checked={i === chosen}
            data-state={state}
            disabled={submitted}
            onClick={() => onChoose(i)}
            className={`flex items-start gap-3 rounded-lg border px-3 py-2 text-left text-sm text-[var(--text-h)] ${OPTION_STYLE[state]}`}
          >
            <span className="font-semibold">{optionLabel(i, letters)}</span>
            <span>{option}</span>
          </button>
        )
      })}
    </div>
  )
}

export function PanelHeading({ title, mark }: { title: string; mark?: string }) {
  return (
    <div className="flex items-center gap-2">
      <h3 className="text-sm font-semibold text-[var(--text-h)]">{title}</h3>
      {mark && (
        <span className="rounded-full bg-[color-mix(in_srgb,var(--purple)_14%,transparent)] px-2 py-0.5 text-[11px] font-medium text-[var(--purple)]">
          {mark}
        </span>
      )}
    </div>
  )
}

export function PanelFrame({ children, label }: { children: ReactNode; label: string }) {
  return (
    <section aria-label={label} className="flex h-full min-h-0 flex-col gap-3 overflow-auto p-4">
      {children}
    </section>
  )
}

export const PRIMARY_BUTTON =
  'rounded-lg bg-[var(--blue-fill)] px-3 py-2 text-sm font-medium text-white disabled:cursor-not-allowed disabled:opacity-50'
export const QUIET_BUTTON =
  'rounded-lg border border-[var(--line)] px-3 py-2 text-sm text-[var(--text-h)] disabled:cursor-not-allowed disabled:opacity-50'
