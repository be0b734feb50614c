import type { ReactNode } from 'react'

export interface TabStripProps<K extends string> {
  /** Accessible name of the strip. */
  label: string
  tabs: readonly (readonly [K, ReactNode])[]
  selected: K
  onSelect: (key: K) => void
  /** The strip's classes, in place of the consoles' look. */
  className?: string
  /** A tab's classes by whether it is the selected one, in place of the consoles' underline. */
  tabClassName?: (selected: boolean) => string
}

/** A row of tabs over a pane; by default underlined, as the runners' consoles show them. */
export function TabStrip<K extends string>({
  label,
  tabs,
  selected,
  onSelect,
  className = 'flex gap-1 border-b border-[var(--line)] px-2',
  tabClassName,
}: TabStripProps<K>) {
  return (
    <div role="tablist" aria-label={label} className={className}>
      {tabs.map(([key, text]) => {
        const on = selected === key
        return (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={on}
            className={tabClassName ? tabClassName(on) : 'px-3 py-1.5 text-sm'}
            style={
              tabClassName
                ? undefined
                : {
                    borderBottom: on ? '2px solid var(--blue)' : '2px solid transparent',
                    fontWeight: on ? 600 : 400,
                  }
            }
            onClick={() => onSelect(key)}
          >
            {text}
          </button>
        )
      })}
    </div>
  )
}
