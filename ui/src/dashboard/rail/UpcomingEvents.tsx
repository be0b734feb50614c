import { Link } from 'react-router'
import { CalendarDays, Plus } from 'lucide-react'
import { formatShortDate, formatTime, priorityOf, upcomingEvents, useEvents } from '@/planner'
import { RailBox } from './RailBox'

export function upcomingLine(n: number): string {
  if (n === 0) return 'Nothing scheduled'
  return n === 1 ? 'Next 1 event' : `Next ${n} events`
}

export function UpcomingEvents({ limit = 4 }: { limit?: number }) {
  const { events } = useEvents()
  const rows = upcomingEvents(events, limit)
  return (
    <RailBox
      title={
        <span className="flex flex-col">
          <span>Upcoming</span>
          <span className="text-xs font-normal" style={{ color: 'var(--text-soft)' }}>
            {upcomingLine(rows.length)}
          </span>
        </span>
      }
      action={
        <Link
          to="/calendar"
          aria-label="Open calendar"
          className="flex h-8 w-8 items-center justify-center rounded-full border"
          style={{ borderColor: 'var(--line)', color: 'var(--text-soft)' }}
        >
          <CalendarDays size={14} />
        </Link>
      }
    >
      {rows.length === 0 ? (
        <Link
          to="/calendar"
          className="flex items-center justify-center gap-2 rounded-xl border border-dashed p-4 text-xs font-medium"
          style={{ borderColor: 'var(--line-strong)', color: 'var(--text-soft)' }}
        >
          <Plus size={14} aria-hidden />
          Add your first event
        </Link>
      ) : (
        <>
          <ol className="upcoming-timeline">
            {rows.map((event, i) => {
              const priority = priorityOf(event.priority)
              return (
                <li key={event.id} className="relative pl-5">
                  {i < rows.length - 1 && (
                    <span
                      aria-hidden
                      className="absolute"
                      style={{ left: 4, top: 14, bottom: -6, width: 1, background: 'var(--line)' }}
                    />
                  )}
                  <span
                    aria-hidden
                    className="timeline-dot absolute rounded-full"
                    style={{
                      left: 0,
                      top: 6,
                      width: 9,
                      height: 9,
                      background: i === 0 ? priority.solid : 'var(--line)',
                    }}
                  />
                  <Link to="/calendar" className="upcoming-row block pb-3">
                    <span className="block font-mono text-[11px]" style={{ color: 'var(--text-soft)' }}>
                      {`${formatShortDate(event.dateTime)} · ${formatTime(event.dateTime)}`}
                    </span>
                    <span className="block text-[11px] font-semibold" style={{ color: priority.color }}>
                      {event.eventType}
                    </span>
                    <span className="block truncate text-sm" style={{ color: 'var(--ink)' }}>
                      {event.companyName ? `${event.companyName} — ${event.title}` : event.title}
                    </span>
                  </Link>
                </li>
              )
            })}
          </ol>
          <Link to="/calendar" className="text-xs font-semibold" style={{ color: 'var(--blue)' }}>
            View all events
          </Link>
        </>
      )}
    </RailBox>
  )
}
