import { useEffect, useId, useState } from 'react'
import { DIFFICULTIES, difficultyColor } from './sections'

export interface LevelCount {
  solved: number
  total: number
}

export interface StatsPanelProps {
  solved: number
  total: number
  byLevel: Record<(typeof DIFFICULTIES)[number], LevelCount>
  streak?: number
}

const SIZE = 132
const STROKE = 11
const RADIUS = (SIZE - STROKE) / 2
const CIRCUMFERENCE = 2 * Math.PI * RADIUS

/** 0 on the first frame, so the ring and bars grow into place. */
function useGrown(): boolean {
  const [grown, setGrown] = useState(false)
  useEffect(() => {
    const frame = requestAnimationFrame(() => setGrown(true))
    return () => cancelAnimationFrame(frame)
  }, [])
  return grown
}

export function StatsPanel({ solved, total, byLevel, streak }: StatsPanelProps) {
  const grown = useGrown()
  const gradient = useId()
  const pct = total > 0 ? (100 * solved) / total : 0
  const shown = grown ? pct : 0
  return (
    <div className="flex flex-wrap items-center gap-6 rounded-2xl border border-[var(--line)] bg-[var(--surface)] p-5">
      <div className="relative" style={{ width: SIZE, height: SIZE }}>
        <svg width={SIZE} height={SIZE} viewBox={`0 0 ${SIZE} ${SIZE}`} aria-hidden>
          <defs>
            <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0%" stopColor="var(--blue)" />
              <stop offset="100%" stopColor="var(--purple)" />
            </linearGradient>
          </defs>
          <circle cx={SIZE / 2} cy={SIZE / 2} r={RADIUS} fill="none" stroke="var(--line)" strokeWidth={STROKE} />
          <circle
            cx={SIZE / 2}
            cy={SIZE / 2}
            r={RADIUS}
            fill="none"
            stroke={`url(#${gradient})`}
            strokeWidth={STROKE}
            strokeLinecap="round"
            strokeDasharray={CIRCUMFERENCE}
            strokeDashoffset={CIRCUMFERENCE * (1 - shown / 100)}
            transform={`rotate(-90 ${SIZE / 2} ${SIZE / 2})`}
            style={{ transition: 'stroke-dashoffset 0.9s ease' }}
          />
        </svg>
        <div className="absolute inset-0 flex flex-col items-center justify-center">
          <span className="text-2xl font-semibold text-[var(--text-h)]">{Math.round(pct)}%</span>
          <span className="text-xs text-[var(--text-soft)]">complete</span>
        </div>
      </div>
      <div className="flex flex-col gap-1">
        <span className="text-xs text-[var(--text-soft)]">Total solved</span>
        <span className="text-xl font-semibold text-[var(--text-h)]">
          {solved} / {total}
        </span>
        {typeof streak === 'number' && streak > 0 && (
          <span className="mt-1 w-fit rounded-full bg-[var(--surface-2)] px-2 py-0.5 text-xs">{streak}-day streak</span>
        )}
      </div>
      <div className="flex flex-1 flex-wrap gap-3">
        {DIFFICULTIES.map((level) => {
          const { solved: s, total: t } = byLevel[level]
          return (
            <div
              key={level}
              className="min-w-[120px] flex-1 rounded-xl border border-[var(--line)] p-3"
              data-level={level}
            >
              <div className="flex items-baseline justify-between">
                <span className="text-sm font-semibold" style={{ color: difficultyColor(level) }}>
                  {level}
                </span>
                <span className="text-sm text-[var(--text-h)]">{t}</span>
              </div>
              <div className="text-xs text-[var(--text-soft)]">{s} solved</div>
              <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-[var(--surface-2)]">
                <div
                  className="h-full rounded-full"
                  style={{
                    width: `${grown && t > 0 ? (100 * s) / t : 0}%`,
                    background: difficultyColor(level),
                    transition: 'width 0.9s ease',
                  }}
                />
              </div>
            </div>
          )
        })}
      </div>
    </div>
  )
}
