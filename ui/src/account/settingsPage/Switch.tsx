export interface SwitchRowProps {
  label: string
  hint: string
  checked: boolean
  onChange: (next: boolean) => void
}

/** A labelled on/off switch; a click anywhere on the row toggles it (the row is its label). */
export function SwitchRow({ label, hint, checked, onChange }: SwitchRowProps) {
  return (
    <label className="flex cursor-pointer items-start justify-between gap-4 py-2">
      <span className="min-w-0">
        <span className="block text-sm font-medium" style={{ color: 'var(--ink)' }}>
          {label}
        </span>
        <span className="block text-xs" style={{ color: 'var(--text-soft)' }}>
          {hint}
        </span>
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        className="quarn-switch mt-0.5"
        onClick={() => onChange(!checked)}
      >
        <span className="quarn-switch__knob" />
      </button>
    </label>
  )
}
