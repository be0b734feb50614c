// The dashboard's small building blocks: the stat card, the progress ring and the typed greeting.

import { useEffect, useState, type ReactNode } from 'react'
import { useNavigate } from 'react-router'
import { ArrowUpRight, type LucideIcon } from 'lucide-react'
import { usePrefersReducedMotion } from '@/core/mediaQuery'
import { ringGeometry } from './figures'

export interface StatCardProps {
  icon: LucideIcon
  label: string
  value: ReactNode
  sub?: ReactNode
  accent: string
  to?: string
}

export function StatCard({ icon: Icon, label, value, sub, accent, to = '/' }: StatCardProps) {
  const navigate = useNavigate()
  return (
    <button
      type="button"
      onClick={() => void navigate(to)}
      className="stat-card flex min-w-0 flex-col gap-2 rounded-2xl border p-4 text-left transition-shadow hover:shadow-md"
      style={{ background: 'var(--bg)', borderColor: 'var(--line)' }}
    >
      <span className="flex items-center justify-between">
        <Icon size={18} style={{ color: accent }} aria-hidden />
        <ArrowUpRight size={14} style={{ color: 'var(--text-soft)' }} aria-hidden />
      </span>
      <span className="font-mono font-bold" style={{ fontSize: '1.5rem', color: 'var(--ink)', lineHeight: 1.2 }}>
        {value}
      </span>
      <span className="text-xs font-medium" style={{ color: 'var(--text-soft)' }}>
        {label}
      </span>
      {sub !== undefined && (
        <span className="text-xs font-semibold" style={{ color: accent }}>
          {sub}
        </span>
      )}
    </button>
  )
}

export interface ProgressRingProps {
  value: number
  size?: number
  stroke?: number
  color: string
}

export function ProgressRing({ value, size = 60, stroke = 6, color }: ProgressRingProps) {
  const { radius, circumference, offset } = ringGeometry(value, size, stroke)
  const centre = size / 2
  return (
    <div className="relative inline-flex items-center justify-center" style={{ width: size, height: size }}>
      <svg width={size} height={size} style={{ transform: 'rotate(-90deg)' }} aria-hidden>
        <circle cx={centre} cy={centre} r={radius} fill="none" stroke="var(--line)" strokeWidth={stroke} />
        <circle
          data-testid="ring-arc"
          cx={centre}
          cy={centre}
          r={radius}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeDasharray={circumference}
          strokeDashoffset={offset}
          style={{ transition: 'stroke-dashoffset 0.6s ease' }}
        />
      </svg>
      <span
        className="absolute font-mono font-bold"
        style={{ fontSize: size * 0.24, color: 'var(--ink)' }}
      >{`${value}%`}</span>
    </div>
  )
}

export const TYPING_STEP_MS = 55

export function TypingTitle({ text }: { text: string }) {
  const reduced = usePrefersReducedMotion()
  // the count is kept with the text it was typed for, so a new text starts again from empty
  const [typed, setTyped] = useState({ text, count: 0 })

  useEffect(() => {
    if (reduced) return
    const timer = window.setInterval(() => {
      setTyped((prev) => {
        const count = prev.text === text ? prev.count + 1 : 1
        if (count >= text.length) window.clearInterval(timer)
        return { text, count: Math.min(text.length, count) }
      })
    }, TYPING_STEP_MS)
    return () => window.clearInterval(timer)
  }, [text, reduced])

  const shown = reduced ? text.length : typed.text === text ? typed.count : 0
  const typing = !reduced && shown < text.length
  const visible = text.slice(0, shown)
  return (
    <h1
      className="font-display truncate font-bold tracking-tight"
      style={{ fontSize: '1.35rem', color: 'var(--ink)' }}
      aria-label={text || undefined}
    >
      {visible || '\u00a0'}
      <span
        data-testid="typing-caret"
        aria-hidden
        style={{
          display: 'inline-block',
          width: 2,
          height: '1em',
          marginLeft: 2,
          verticalAlign: '-0.1em',
          background: 'var(--blue)',
          visibility: typing ? 'visible' : 'hidden',
          animation: typing ? 'quarn-caret 1s steps(1) infinite' : 'none',
        }}
      />
    </h1>
  )
}
