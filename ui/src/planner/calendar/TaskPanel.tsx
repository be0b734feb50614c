import { useState } from 'react'
import { Check, Pencil, Plus } from 'lucide-react'
import { timeOf } from '../revision/dates'
import { formatShortDate, relativeDayLabel } from './dates'
import { PRIORITIES, priorityOf, type CalendarTask, type Priority } from './records'
import { readableTone } from '@/core/tone'

export type TaskFilter = 'all' | Priority

/** Open tasks first, then by due time, tasks without one last. */
export function orderTasks(tasks: readonly CalendarTask[]): CalendarTask[] {
  const due = (t: CalendarTask) => {
    const ms = timeOf(t.dueDate)
    return Number.isNaN(ms) ? Number.POSITIVE_INFINITY : ms
  }
  return [...tasks].sort((a, b) => Number(a.completed) - Number(b.completed) || due(a) - due(b))
}

export function visibleTasks(tasks: readonly CalendarTask[], filter: TaskFilter, showCompleted: boolean) {
  return orderTasks(tasks).filter(
    (t) => (filter === 'all' || priorityOf(t.priority).value === filter) && (showCompleted || !t.completed),
  )
}

const FILTERS: { value: TaskFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  ...PRIORITIES.map((p) => ({ value: p.value as TaskFilter, label: p.label })),
]

export interface TaskPanelProps {
  tasks: readonly CalendarTask[]
  onToggle: (task: CalendarTask) => void
  onEdit: (task: CalendarTask | null) => void
}

export function TaskPanel({ tasks, onToggle, onEdit }: TaskPanelProps) {
  const [filter, setFilter] = useState<TaskFilter>('all')
  const [showCompleted, setShowCompleted] = useState(false)
  const open = tasks.filter((t) => !t.completed).length
  const anyCompleted = tasks.some((t) => t.completed)
  const rows = visibleTasks(tasks, filter, showCompleted && anyCompleted)
  return (
    <section
      aria-label="Tasks"
      className="flex flex-col gap-3 rounded-xl border p-4"
      style={{ borderColor: 'var(--line)', background: 'var(--surface)' }}
    >
      <div className="flex items-center gap-2">
        <h2 className="font-display text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          Tasks
        </h2>
        <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
          {open} open
        </span>
        <span className="flex-1" />
        <button
          type="button"
          aria-label="Add task"
          title="Add task"
          className="flex h-7 w-7 items-center justify-center rounded-lg border"
          style={{ borderColor: 'var(--line)', color: 'var(--ink)' }}
          onClick={() => onEdit(null)}
        >
          <Plus size={14} />
        </button>
      </div>
      <div className="flex flex-wrap items-center gap-1.5">
        {FILTERS.map((f) => {
          const on = f.value === filter
          return (
            <button
              key={f.value}
              type="button"
              aria-pressed={on}
              className="rounded-full border px-2.5 py-0.5"
              style={{
                borderColor: on ? 'var(--blue)' : 'var(--line)',
                background: on ? 'color-mix(in srgb, var(--blue) 12%, transparent)' : 'transparent',
                color: on ? 'var(--blue)' : 'var(--text-soft)',
              }}
              onClick={() => setFilter(f.value)}
            >
              <span className="text-xs font-medium">{f.label}</span>
            </button>
          )
        })}
        {anyCompleted && (
          <button
            type="button"
            className="ml-auto"
            style={{ color: 'var(--text-soft)' }}
            onClick={() => setShowCompleted((v) => !v)}
          >
            <span className="text-xs font-medium">{showCompleted ? 'Hide completed' : 'Show completed'}</span>
          </button>
        )}
      </div>
      {rows.length === 0 ? (
        <p className="py-4 text-center text-sm" style={{ color: 'var(--text-soft)' }}>
          Nothing here yet. Add your first task.
        </p>
      ) : (
        <ul className="flex flex-col gap-1">
          {rows.map((task) => {
            const p = priorityOf(task.priority)
            const due = task.dueDate ? `${formatShortDate(task.dueDate)} · ${relativeDayLabel(task.dueDate)}` : ''
            return (
              <li
                key={task.id}
                className="group flex items-start gap-2.5 rounded-lg px-2 py-1.5 hover:bg-[var(--surface-2)]"
              >
                <button
                  type="button"
                  role="checkbox"
                  aria-checked={task.completed}
                  aria-label={task.completed ? 'Mark incomplete' : 'Mark complete'}
                  className="mt-0.5 flex h-4 w-4 shrink-0 items-center justify-center rounded border"
                  style={{
                    borderColor: task.completed ? 'var(--green-fill)' : 'var(--line-strong)',
                    background: task.completed ? 'var(--green-fill)' : 'transparent',
                    color: '#fff',
                  }}
                  onClick={() => onToggle(task)}
                >
                  {task.completed && <Check size={11} strokeWidth={3} />}
                </button>
                <div className="min-w-0 flex-1">
                  <div
                    className={`truncate text-sm ${task.completed ? 'line-through' : 'font-medium'}`}
                    style={{ color: task.completed ? 'var(--text-soft)' : 'var(--ink)' }}
                  >
                    {task.title}
                  </div>
                  <div className="flex flex-wrap gap-x-2 text-[11px]">
                    <span className="font-semibold" style={{ color: readableTone(p.solid) }}>
                      {p.label}
                    </span>
                    {due && <span style={{ color: 'var(--text-soft)' }}>{due}</span>}
                  </div>
                </div>
                <button
                  type="button"
                  aria-label="Edit task"
                  title="Edit task"
                  className="opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
                  style={{ color: 'var(--text-soft)' }}
                  onClick={() => onEdit(task)}
                >
                  <Pencil size={13} />
                </button>
              </li>
            )
          })}
        </ul>
      )}
    </section>
  )
}
