// "/calendar": events in a month, week or day view, with the task panel beside (or below) it. The
// view, the cursor date, the open editor and the task filters are transient.

import { useState } from 'react'
import { CalendarPlus, ChevronLeft, ChevronRight, Plus } from 'lucide-react'
import type { PlannerPageProps } from '../ui/frame'
import { Segmented } from '../ui/Segmented'
import { addDays, addMonthsClamped, formatDayTitle, formatMonthTitle, weekDays } from './dates'
import { EventEditor, TaskEditor } from './editors'
import type { CalendarEvent, CalendarTask } from './records'
import { TaskPanel } from './TaskPanel'
import { useEvents, useTasks } from './useCalendar'
import { DayView, MonthView, WeekView } from './views'

export type CalendarView = 'month' | 'week' | 'day'

const VIEWS: { value: CalendarView; label: string }[] = [
  { value: 'month', label: 'Month' },
  { value: 'week', label: 'Week' },
  { value: 'day', label: 'Day' },
]

export function moveCursor(cursor: Date, view: CalendarView, step: 1 | -1): Date {
  if (view === 'month') return addMonthsClamped(cursor, step)
  return addDays(cursor, view === 'week' ? 7 * step : step)
}

const shortDay = (d: Date) => d.toLocaleDateString('en-US', { month: 'short', day: 'numeric' })

export function calendarTitle(cursor: Date, view: CalendarView): string {
  if (view === 'month') return formatMonthTitle(cursor)
  if (view === 'day') return formatDayTitle(cursor)
  const days = weekDays(cursor)
  return `${shortDay(days[0])} – ${shortDay(days[6])}`
}

type EventEditing = { event: CalendarEvent | null; date?: string; time?: string }
type TaskEditing = { task: CalendarTask | null }

function EmptyCard({ onAdd }: { onAdd: () => void }) {
  return (
    <div
      className="flex flex-col items-start gap-3 rounded-xl border p-5 sm:flex-row sm:items-center"
      style={{ borderColor: 'var(--line)', background: 'var(--surface)' }}
    >
      <span
        className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl"
        style={{ background: 'color-mix(in srgb, var(--blue) 14%, transparent)', color: 'var(--blue)' }}
      >
        <CalendarPlus size={20} />
      </span>
      <div className="min-w-0 flex-1">
        <h2 className="text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          No events yet
        </h2>
        <p className="mt-0.5 text-sm" style={{ color: 'var(--text-soft)' }}>
          Add your OAs, interviews and deadlines and they'll show up here and on your dashboard.
        </p>
      </div>
      <button type="button" className="btn-primary" onClick={onAdd}>
        Add your first event
      </button>
    </div>
  )
}

export default function CalendarPage({ Frame }: PlannerPageProps) {
  const { events, addEvent, updateEvent, deleteEvent } = useEvents()
  const { tasks, addTask, updateTask, toggleTask, deleteTask } = useTasks()
  const [view, setView] = useState<CalendarView>('month')
  const [cursor, setCursor] = useState(() => new Date())
  const [eventEditor, setEventEditor] = useState<EventEditing | null>(null)
  const [taskEditor, setTaskEditor] = useState<TaskEditing | null>(null)

  const viewProps = {
    cursor,
    events,
    onEdit: (event: CalendarEvent) => setEventEditor({ event }),
    onNew: (date: string, time?: string) => setEventEditor({ event: null, date, time }),
  }
  const navButton = 'flex h-8 w-8 items-center justify-center rounded-lg border'
  const navStyle = { borderColor: 'var(--line)', background: 'var(--surface)', color: 'var(--ink)' }

  return (
    <Frame title="Calendar" subtitle="">
      {/* the task panel stands beside the calendar only where the month's chips keep room for their titles */}
      <div className="flex flex-col gap-5 xl:flex-row xl:items-start">
        <div className="flex min-w-0 flex-1 flex-col gap-4">
          <div className="flex flex-wrap items-center gap-2">
            <button
              type="button"
              className="rounded-lg border px-3 py-1.5"
              style={navStyle}
              onClick={() => setCursor(new Date())}
            >
              <span className="text-sm font-medium">Today</span>
            </button>
            <button
              type="button"
              aria-label="Previous"
              className={navButton}
              style={navStyle}
              onClick={() => setCursor((c) => moveCursor(c, view, -1))}
            >
              <ChevronLeft size={16} />
            </button>
            <button
              type="button"
              aria-label="Next"
              className={navButton}
              style={navStyle}
              onClick={() => setCursor((c) => moveCursor(c, view, 1))}
            >
              <ChevronRight size={16} />
            </button>
            <h2
              className="font-display min-w-0 truncate px-1 text-lg font-bold tracking-tight"
              style={{ color: 'var(--ink)' }}
              aria-live="polite"
            >
              {calendarTitle(cursor, view)}
            </h2>
            <span className="flex-1" />
            <Segmented label="View" choices={VIEWS} value={view} onChange={setView} />
            <button
              type="button"
              className="btn-primary"
              aria-label="Add event"
              onClick={() => setEventEditor({ event: null })}
            >
              <Plus size={16} />
              <span className="hidden sm:inline">Add event</span>
            </button>
          </div>
          {events.length === 0 && view === 'month' && <EmptyCard onAdd={() => setEventEditor({ event: null })} />}
          {view === 'month' && <MonthView {...viewProps} />}
          {view === 'week' && <WeekView {...viewProps} />}
          {view === 'day' && <DayView {...viewProps} />}
        </div>
        <div className="w-full shrink-0 xl:w-80">
          <TaskPanel
            tasks={tasks}
            onToggle={(task) => toggleTask(task.id, task.completed)}
            onEdit={(task) => setTaskEditor({ task })}
          />
        </div>
      </div>
      {eventEditor && (
        <EventEditor
          event={eventEditor.event}
          date={eventEditor.date}
          time={eventEditor.time}
          onSave={(fields, event) => (event ? updateEvent(event.id, fields) : addEvent(fields))}
          onDelete={(event) => deleteEvent(event.id)}
          onClose={() => setEventEditor(null)}
        />
      )}
      {taskEditor && (
        <TaskEditor
          task={taskEditor.task}
          onSave={(fields, task) => (task ? updateTask(task.id, fields) : addTask(fields))}
          onDelete={(task) => deleteTask(task.id)}
          onClose={() => setTaskEditor(null)}
        />
      )}
    </Frame>
  )
}
