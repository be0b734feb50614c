import { Link } from 'react-router'
import { Building2, ChevronRight, Flame, ListTodo } from 'lucide-react'
import { formatShortDate, formatTime, highPriorityItems, relativeDayLabel, useEvents, useTasks } from '@/planner'
import type { HighPriorityItem } from '@/planner'

export function highPrioritySub(item: HighPriorityItem): string {
  let sub = item.sub
  if (item.at) sub += ` · ${formatShortDate(item.at)}`
  if (item.at && item.kind === 'event') sub += ` · ${formatTime(item.at)}`
  return sub
}

export function HighPriorityList({ limit = 4 }: { limit?: number }) {
  const { events } = useEvents()
  const { tasks } = useTasks()
  const items = highPriorityItems(events, tasks, limit)
  if (items.length === 0) {
    return (
      <div
        className="flex items-center gap-2 rounded-2xl border border-dashed p-4 text-xs"
        style={{ borderColor: 'var(--line-strong)', color: 'var(--text-soft)' }}
      >
        <Flame size={15} aria-hidden style={{ color: 'var(--orange)' }} />
        <span>
          Mark an event or task as <span style={{ color: 'var(--orange)', fontWeight: 600 }}>High</span> to pin it here.
        </span>
      </div>
    )
  }
  return (
    <section className="rounded-2xl border p-4" style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}>
      <header className="mb-2 flex items-center gap-2">
        <span
          className="flex h-6 w-6 items-center justify-center rounded-lg"
          style={{ background: 'color-mix(in srgb, var(--orange) 16%, transparent)', color: 'var(--orange)' }}
        >
          <Flame size={13} aria-hidden />
        </span>
        <span className="text-[11px] font-semibold uppercase tracking-wide" style={{ color: 'var(--text-soft)' }}>
          High priority
        </span>
      </header>
      <ul>
        {items.map((item) => {
          const Icon = item.kind === 'task' ? ListTodo : Building2
          return (
            <li key={item.id}>
              <Link to="/calendar" className="hp-row flex items-center gap-2 rounded-lg px-1 py-1.5">
                <Icon size={14} aria-hidden style={{ color: 'var(--orange)', flexShrink: 0 }} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm" style={{ color: 'var(--ink)' }}>
                    {item.title}
                  </span>
                  <span className="block truncate text-[11px]" style={{ color: 'var(--text-soft)' }}>
                    {highPrioritySub(item)}
                  </span>
                </span>
                {item.at ? (
                  <span className="hp-when shrink-0 text-[11px] font-semibold" style={{ color: 'var(--orange)' }}>
                    {relativeDayLabel(item.at)}
                  </span>
                ) : (
                  <ChevronRight size={14} aria-hidden data-testid="hp-chevron" style={{ color: 'var(--text-soft)' }} />
                )}
              </Link>
            </li>
          )
        })}
      </ul>
    </section>
  )
}
