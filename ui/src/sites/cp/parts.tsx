// Small pieces the contest and sheet pages share.

import type { ReactNode } from 'react'
import { useNavigate } from 'react-router'
import { useFrameParts } from '@/core/frameParts'
import { cardClass, cardStyle, primaryButtonClass, primaryButtonStyle } from '@/core/theme'

/** A thin progress bar at `percent` (0 to 100) in `color`. */
export function Bar({ percent, color = 'var(--blue)', label }: { percent: number; color?: string; label?: string }) {
  const clamped = Math.max(0, Math.min(100, percent))
  return (
    <div
      className="h-2 w-full overflow-hidden rounded-full bg-[var(--line)]"
      role="progressbar"
      aria-label={label}
      aria-valuenow={Math.round(clamped)}
      aria-valuemin={0}
      aria-valuemax={100}
    >
      <div
        className="h-full rounded-full transition-[width] duration-700"
        style={{ width: `${clamped}%`, background: color }}
      />
    </div>
  )
}

export const percentOf = (part: number, whole: number) => (whole > 0 ? Math.round((100 * part) / whole) : 0)

/** The page for a test or contest id that the programme does not have. */
export function NotFound({ text }: { text: string }) {
  const { PageShell } = useFrameParts()
  const navigate = useNavigate()
  return (
    <PageShell title="Not found">
      <div className={`${cardClass} flex flex-col items-start gap-4`} style={cardStyle}>
        <p className="text-sm text-[var(--text)]">{text}</p>
        <button type="button" className={primaryButtonClass} style={primaryButtonStyle} onClick={() => navigate('/cp')}>
          ← Back to CP
        </button>
      </div>
    </PageShell>
  )
}

export function Card({ children, className = '' }: { children: ReactNode; className?: string }) {
  return (
    <div className={`${cardClass} ${className}`} style={cardStyle}>
      {children}
    </div>
  )
}
