import { Link } from 'react-router'
import { Bar, BarChart, Cell, ResponsiveContainer, Tooltip, XAxis } from 'recharts'
import { Flame } from 'lucide-react'
import type { Week } from './figures'

export const PLACEHOLDER_HEIGHTS = [38, 62, 45, 70, 52, 30, 58] as const
const AREA_PX = 200

function Chip({ children, tone }: { children: React.ReactNode; tone?: string }) {
  return (
    <span
      className="inline-flex items-center gap-1 rounded-full px-2.5 py-1 text-xs font-semibold"
      style={{
        color: tone ?? 'var(--text-soft)',
        background: tone ? `color-mix(in srgb, ${tone} 14%, transparent)` : 'var(--surface)',
      }}
    >
      {children}
    </span>
  )
}

function PlaceholderBars() {
  return (
    <div className="relative" style={{ height: AREA_PX }} data-testid="placeholder-bars">
      <div className="absolute inset-0 flex items-end justify-around pb-6">
        {PLACEHOLDER_HEIGHTS.map((h, i) => (
          <span
            key={i}
            className="placeholder-bar rounded-t-lg"
            style={{ width: 24, height: `${h}%`, background: 'var(--line)', opacity: 0.35 }}
          />
        ))}
      </div>
      <div className="absolute inset-x-0 bottom-0 flex justify-around text-xs" style={{ color: '#9CA0AC' }}>
        {['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'].map((d) => (
          <span key={d} style={{ width: 24, textAlign: 'center' }}>
            {d}
          </span>
        ))}
      </div>
      <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 px-6 text-center">
        <p className="max-w-sm text-sm" style={{ color: 'var(--text)' }}>
          {"You haven't solved any problems this week yet. Solve your first problem to start your streak."}
        </p>
        <Link
          to="/section/dsa"
          className="rounded-lg px-3 py-1.5 text-xs font-semibold text-white"
          style={{ background: 'var(--blue-fill)' }}
        >
          Solve a Problem
        </Link>
      </div>
    </div>
  )
}

export function WeeklyProgress({ week, streak }: { week: Week; streak: number }) {
  return (
    <section
      className="weekly-progress rounded-2xl border p-5 xl:col-span-2"
      style={{ background: 'var(--bg)', borderColor: 'var(--line)' }}
    >
      <header className="mb-4 flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 className="text-base font-semibold" style={{ color: 'var(--ink)' }}>
            Weekly Progress
          </h2>
          <p className="text-xs" style={{ color: 'var(--text-soft)' }}>
            Questions solved per day
          </p>
        </div>
        <div className="flex items-center gap-2">
          {streak > 0 ? (
            <Chip tone="var(--orange)">
              <Flame size={12} aria-hidden />
              {` ${streak}-day streak`}
            </Chip>
          ) : (
            <Chip>Start a streak today</Chip>
          )}
          <Chip>{`${week.total} this week`}</Chip>
        </div>
      </header>
      {week.total === 0 ? (
        <PlaceholderBars />
      ) : (
        <div style={{ height: AREA_PX }} data-testid="week-chart">
          <ResponsiveContainer width="100%" height="100%">
            <BarChart data={week.days} barCategoryGap="25%">
              <XAxis dataKey="day" axisLine={false} tickLine={false} tick={{ fontSize: 12, fill: '#9CA0AC' }} />
              <Tooltip
                cursor={{ fill: 'rgba(79,107,255,0.04)' }}
                formatter={(value) => [`${String(value)} solved`, 'Solved']}
                contentStyle={{
                  borderRadius: 10,
                  border: '1px solid var(--line)',
                  background: 'var(--surface)',
                  color: 'var(--ink)',
                  fontSize: 12,
                }}
              />
              <Bar dataKey="solved" name="Solved" radius={[8, 8, 0, 0]} maxBarSize={28} isAnimationActive={false}>
                {week.days.map((d) => (
                  <Cell
                    key={d.day}
                    className={d.isToday ? 'bar-today' : 'bar-day'}
                    fill={d.isToday ? 'var(--purple)' : 'var(--blue)'}
                    fillOpacity={d.solved === week.max && d.solved > 0 ? 1 : 0.55}
                  />
                ))}
              </Bar>
            </BarChart>
          </ResponsiveContainer>
        </div>
      )}
    </section>
  )
}
