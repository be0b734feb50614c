// A row of pressed-or-not buttons of which one is chosen: the calendar's view, the activity's range.

const SIZES = {
  md: { button: 'rounded-md px-3 py-1', text: 'text-sm font-medium', background: 'var(--surface)' },
  sm: { button: 'rounded-md px-2.5 py-0.5', text: 'text-xs font-medium', background: undefined },
} as const

export interface SegmentedProps<T extends string> {
  /** The group's accessible name. */
  label: string
  choices: readonly { value: T; label: string }[]
  value: T
  onChange: (value: T) => void
  /** `sm` for the one in a card's heading row. */
  size?: keyof typeof SIZES
}

export function Segmented<T extends string>({ label, choices, value, onChange, size = 'md' }: SegmentedProps<T>) {
  const look = SIZES[size]
  return (
    <div
      role="group"
      aria-label={label}
      className="flex rounded-lg border p-0.5"
      style={{ borderColor: 'var(--line)', background: look.background }}
    >
      {choices.map((choice) => {
        const on = choice.value === value
        return (
          <button
            key={choice.value}
            type="button"
            aria-pressed={on}
            className={look.button}
            style={{
              background: on ? 'var(--surface-2)' : 'transparent',
              color: on ? 'var(--ink)' : 'var(--text-soft)',
            }}
            onClick={() => onChange(choice.value)}
          >
            <span className={look.text}>{choice.label}</span>
          </button>
        )
      })}
    </div>
  )
}
