import type { ReactNode } from 'react'

export interface TabStripProps<K extends string> {
  /** Accessible name of the strip. */
  label: string
  tabs: readonly (readonly [K, ReactNode])[]
  selected: K
  onSelect: (key: K) => void
}

/** A row of underlined tabs over a pane, as the runners' consoles show them. */
export function TabStrip<K extends string>({ label, tabs, selected, onSelect }: TabStripProps<K>) {
  return (
    <div role="tablist" aria-label={label} className="flex gap-1 border-b border-[var(--line)] px-2">
      {tabs.map(([key, text]) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={selected === key}
          className="px-3 py-1.5 text-sm"
          style={{
            borderBottom: selected === key ? '2px solid var(--blue)' : '2px solid transparent',
            fontWeight: selected === key ? 600 : 400,
          }}
          onClick={() => onSelect(key)}
        >
          {text}
        </button>
      ))}
    </div>
  )
}
