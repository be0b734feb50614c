// Calendar events and tasks: the records, their tables, and the pure functions that make and change
// them. Times are ISO-8601 texts in UTC; the forms work in local dates and times.

export type Priority = 'high' | 'medium' | 'low'
export type ReminderKey = 'd7' | 'd3' | 'd1' | 'h1'
export type ReminderFlags = Record<ReminderKey, boolean>

export interface CalendarEvent {
  id: string
  title: string
  companyName: string
  eventType: string
  description: string
  dateTime: string
  priority: Priority
  reminders: ReminderFlags
  remindersSent: ReminderFlags
  createdAt: string
  updatedAt: string
}

export interface CalendarTask {
  id: string
  title: string
  description: string
  dueDate: string | null
  priority: Priority
  completed: boolean
  createdAt: string
  updatedAt: string
}

export const EVENT_TYPES = [
  'OA',
  'Interview',
  'Coding Round',
  'HR Round',
  'Test',
  'Contest',
  'Revision',
  'Deadline',
  'Other',
] as const

export interface PriorityRow {
  value: Priority
  label: string
  /** The theme colour (follows light and dark). */
  color: string
  solid: string
}

export const PRIORITIES: readonly PriorityRow[] = [
  { value: 'high', label: 'High', color: 'var(--orange)', solid: '#f59e0b' },
  { value: 'medium', label: 'Medium', color: 'var(--blue)', solid: '#4f6bff' },
  { value: 'low', label: 'Low', color: 'var(--green)', solid: '#16a34a' },
]

export function priorityOf(value: unknown): PriorityRow {
  return PRIORITIES.find((row) => row.value === value) ?? PRIORITIES[1]
}

/** The background of event chips: the priority's theme colour at 16 %. */
export function priorityTint(value: unknown): string {
  return `color-mix(in srgb, ${priorityOf(value).color} 16%, transparent)`
}

export const WEEKDAY_SHORT = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const
export const WEEKDAY_LETTERS = ['S', 'M', 'T', 'W', 'T', 'F', 'S'] as const

export const REMINDER_CHOICES: readonly { key: ReminderKey; label: string; ms: number }[] = [
  { key: 'd7', label: '7 days before', ms: 604_800_000 },
  { key: 'd3', label: '3 days before', ms: 259_200_000 },
  { key: 'd1', label: '1 day before', ms: 86_400_000 },
  { key: 'h1', label: '1 hour before', ms: 3_600_000 },
]

export const ALL_REMINDERS: ReminderFlags = { d7: true, d3: true, d1: true, h1: true }
export const NO_REMINDERS_SENT: ReminderFlags = { d7: false, d3: false, d1: false, h1: false }

export interface EventFields {
  title?: string
  companyName?: string
  eventType?: string
  description?: string
  dateTime?: string
  priority?: Priority
  reminders?: ReminderFlags
}

export interface TaskFields {
  title?: string
  description?: string
  dueDate?: string | null
  priority?: Priority
}

const trimmed = (text: unknown) => (typeof text === 'string' ? text.trim() : '')

/** A new event's fields (the store adds the id). */
export function newEventFields(fields: EventFields, now: Date): Omit<CalendarEvent, 'id'> {
  const at = now.toISOString()
  return {
    title: trimmed(fields.title) || 'Untitled event',
    companyName: trimmed(fields.companyName),
    eventType: fields.eventType || 'Other',
    description: trimmed(fields.description),
    dateTime: fields.dateTime ?? '',
    priority: fields.priority || 'medium',
    reminders: { ...(fields.reminders ?? ALL_REMINDERS) },
    remindersSent: { ...NO_REMINDERS_SENT },
    createdAt: at,
    updatedAt: at,
  }
}

/** An edit as stored: the patch unchanged, `updatedAt`, and a reset of `remindersSent` on a new time. */
export function eventPatch(patch: Partial<CalendarEvent>, now: Date): Partial<CalendarEvent> {
  return {
    ...patch,
    updatedAt: now.toISOString(),
    ...(patch.dateTime ? { remindersSent: { ...NO_REMINDERS_SENT } } : {}),
  }
}

export function newTaskFields(fields: TaskFields, now: Date): Omit<CalendarTask, 'id'> {
  const at = now.toISOString()
  return {
    title: trimmed(fields.title) || 'Untitled task',
    description: trimmed(fields.description),
    dueDate: fields.dueDate ?? null,
    priority: fields.priority || 'medium',
    completed: false,
    createdAt: at,
    updatedAt: at,
  }
}

const text = (value: unknown) => (typeof value === 'string' ? value : '')

/** Events by `dateTime` as text, ascending; a missing time sorts first. */
export function sortEvents(events: readonly CalendarEvent[]): CalendarEvent[] {
  return [...events].sort((a, b) =>
    text(a.dateTime) < text(b.dateTime) ? -1 : text(a.dateTime) > text(b.dateTime) ? 1 : 0,
  )
}

/** Tasks by `dueDate` as text, ascending; tasks without a due date first. */
export function sortTasks(tasks: readonly CalendarTask[]): CalendarTask[] {
  return [...tasks].sort((a, b) => (text(a.dueDate) < text(b.dueDate) ? -1 : text(a.dueDate) > text(b.dueDate) ? 1 : 0))
}
