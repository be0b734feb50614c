import { Link } from 'react-router'
import { CalendarDays } from 'lucide-react'
import { WEEKDAY_LETTERS, formatMonthTitle, isToday, monthGrid, useEvents } from '@/planner'
import { dayDotColor } from './railFigures'

export function MiniCalendar() {
  const { events } = useEvents()
  const today = new Date()
  const days = monthGrid(today)
  return (
    <Link
      to="/calendar"
      className="mini-calendar block rounded-2xl border p-4"
      style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}
    >
      <div className="mb-3 flex items-center justify-between">
        <span className="flex items-center gap-2 text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          <CalendarDays size={15} aria-hidden />
          {formatMonthTitle(today)}
        </span>
        <span className="text-xs font-semibold" style={{ color: 'var(--blue)' }}>
          Open
        </span>
      </div>
      <div className="grid grid-cols-7 gap-y-1 text-center">
        {WEEKDAY_LETTERS.map((letter, i) => (
          <span key={`w${i}`} className="text-[10px] font-semibold" style={{ color: 'var(--text-soft)' }}>
            {letter}
          </span>
        ))}
        {days.map((day) => {
          const todayCell = isToday(day, today)
          const inMonth = day.getMonth() === today.getMonth()
          const dot = dayDotColor(events, day, today)
          return (
            <span key={day.getTime()} className="flex flex-col items-center" data-day={day.getDate()}>
              <span
                className="flex items-center justify-center rounded-full font-mono"
                style={{
                  width: 24,
                  height: 24,
                  fontSize: 11,
                  background: todayCell ? 'var(--blue-fill)' : 'transparent',
                  color: todayCell ? '#fff' : inMonth ? 'var(--ink)' : 'var(--text-soft)',
                }}
              >
                {day.getDate()}
              </span>
              <span
                className="day-dot rounded-full"
                data-color={dot ?? undefined}
                style={{ width: 6, height: 6, background: dot ?? 'transparent' }}
              />
            </span>
          )
        })}
      </div>
    </Link>
  )
}
