// Small building blocks of the result page's sections.

import { useState, type ReactNode } from 'react'
import { ChevronDown, ChevronRight } from 'lucide-react'
import { cardClass, cardStyle } from '@/core/theme'
import { readableTone } from '@/core/tone'

export function Section({
  title,
  subtitle,
  action,
  testId,
  children,
}: {
  title: string
  subtitle?: ReactNode
  action?: ReactNode
  testId?: string
  children: ReactNode
}) {
  return (
    <section className={cardClass} style={cardStyle} data-testid={testId} aria-label={title}>
      <div className="mb-4 flex flex-wrap items-start justify-between gap-3">
        <div>
          <h2 className="text-base font-semibold" style={{ color: 'var(--ink)' }}>
            {title}
          </h2>
          {subtitle && (
            <p className="mt-0.5 text-xs" style={{ color: 'var(--text-soft)' }}>
              {subtitle}
            </p>
          )}
        </div>
        {action}
      </div>
      {children}
    </section>
  )
}

/** A row that opens on a click; `onFirstOpen` runs the first time only. */
export function Collapsible({
  header,
  onFirstOpen,
  testId,
  children,
}: {
  header: ReactNode
  onFirstOpen?: () => void
  testId?: string
  children: ReactNode
}) {
  const [open, setOpen] = useState(false)
  const [opened, setOpened] = useState(false)
  return (
    <div className="rounded-xl border" style={{ borderColor: 'var(--line)' }} data-testid={testId}>
      <button
        type="button"
        aria-expanded={open}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm"
        style={{ color: 'var(--ink)' }}
        onClick={() => {
          if (!opened) {
            setOpened(true)
            onFirstOpen?.()
          }
          setOpen((v) => !v)
        }}
      >
        {open ? <ChevronDown size={15} /> : <ChevronRight size={15} />}
        {header}
      </button>
      {open && (
        <div className="border-t px-3 py-3" style={{ borderColor: 'var(--line)' }}>
          {children}
        </div>
      )}
    </div>
  )
}

/** A text-styled button, such as a "Show all" toggle. */
export function LinkButton({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className="mt-2 self-start text-xs font-medium"
      style={{ color: 'var(--blue)' }}
      onClick={onClick}
    >
      {children}
    </button>
  )
}

/** A small labelled figure; `warn` tints it. */
export function Stat({
  label,
  value,
  color,
  warn = false,
}: {
  label: string
  value: ReactNode
  color?: string
  warn?: boolean
}) {
  return (
    <div
      className="rounded-xl border px-3 py-2"
      data-warn={warn || undefined}
      style={{
        borderColor: warn ? '#f59e0b' : 'var(--line)',
        background: warn ? 'rgba(245, 158, 11, 0.08)' : undefined,
      }}
    >
      <div className="text-xs" style={{ color: 'var(--text-soft)' }}>
        {label}
      </div>
      <div className="text-lg font-semibold" style={{ color: color ?? (warn ? '#d97706' : 'var(--ink)') }}>
        {value}
      </div>
    </div>
  )
}

export function Muted({ children }: { children: ReactNode }) {
  return (
    <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
      {children}
    </p>
  )
}

export function Unavailable({ text }: { text: string }) {
  return (
    <p role="alert" className="text-sm font-medium" style={{ color: 'var(--red)' }}>
      {text}
    </p>
  )
}

export const LEVEL_COLORS: Record<string, string> = {
  low: readableTone('#16a34a'),
  medium: readableTone('#d97706'),
  high: readableTone('#ea580c'),
  critical: readableTone('#dc2626'),
}

export const SEVERITY_COLORS: Record<string, string> = {
  info: '#64748b',
  low: '#16a34a',
  medium: '#d97706',
  high: '#dc2626',
}
