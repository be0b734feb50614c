// The reminder pass: the planner's state in, the notifications to make out. Pure; the hook that
// runs it (useNotifications) creates what it answers and then trims the collection.
//
//   | source id                      | made when                                           |
//   |--------------------------------|-----------------------------------------------------|
//   | event:<id>:soon                | the event is ahead, within its largest enabled offset |
//   | task:<id>:due                  | an open task is due today or earlier                |
//   | revision:<id>:overdue:<today>  | the record is in the overdue bucket                 |
//   | revision:<id>:due:<today>      | the record is in the due-today bucket               |
//
// Because the revision ids carry today's day key, a record that stays overdue gets one notification
// per day.

import { dayKey, startOfDay, timeOf } from '../revision/dates'
import type { BucketedRecord, RevisionBuckets } from '../revision/records'
import { eventName } from '../calendar/dates'
import { REMINDER_CHOICES, type CalendarEvent, type CalendarTask } from '../calendar/records'
import { KEPT_LIMIT, type AppNotification, type NotificationDraft } from './records'

export interface ReminderState {
  events: readonly CalendarEvent[]
  tasks: readonly CalendarTask[]
  buckets: Pick<RevisionBuckets, 'overdueItems' | 'dueTodayItems'>
  /** Source ids of the stored notifications, read, important and all. */
  known: ReadonlySet<string>
  /** Source ids this bell created itself. */
  remembered: ReadonlySet<string>
}

export type ReminderDraft = NotificationDraft & { sourceId: string }

/** The largest offset (ms) whose key is on; all four when the event has no `reminders`; 0 for none. */
export function largestReminderOffset(event: Pick<CalendarEvent, 'reminders'>): number {
  const flags = event.reminders as Partial<Record<string, boolean>> | undefined
  const enabled = REMINDER_CHOICES.filter((c) => (flags ? flags[c.key] === true : true))
  return enabled.reduce((max, c) => Math.max(max, c.ms), 0)
}

const revisionTitle = (record: BucketedRecord) => record.title || record.slug

export function planReminders(state: ReminderState, now: Date): ReminderDraft[] {
  const seen = (id: string) => state.known.has(id) || state.remembered.has(id)
  const drafts: ReminderDraft[] = []
  const nowMs = now.getTime()
  for (const event of state.events) {
    const at = timeOf(event.dateTime)
    if (!event.dateTime || Number.isNaN(at) || at < nowMs) continue
    const offset = largestReminderOffset(event)
    if (offset === 0 || at - nowMs > offset) continue
    const sourceId = `event:${event.id}:soon`
    if (seen(sourceId)) continue
    drafts.push({
      title: 'Upcoming event',
      message: `${eventName(event)} is coming up soon.`,
      type: 'event',
      link: '/calendar',
      sourceId,
    })
  }
  const today = startOfDay(now).getTime()
  for (const task of state.tasks) {
    if (task.completed || !task.dueDate || Number.isNaN(timeOf(task.dueDate))) continue
    const due = startOfDay(task.dueDate).getTime()
    if (due > today) continue
    const sourceId = `task:${task.id}:due`
    if (seen(sourceId)) continue
    drafts.push({
      title: due < today ? 'Task overdue' : 'Task due today',
      message: task.title,
      type: 'task',
      link: '/calendar',
      sourceId,
    })
  }
  const key = dayKey(now)
  for (const record of state.buckets.overdueItems) {
    const sourceId = `revision:${record.id}:overdue:${key}`
    if (seen(sourceId)) continue
    drafts.push({
      title: 'Revision overdue',
      message: `“${revisionTitle(record)}” is overdue for revision.`,
      type: 'revision',
      link: '/revision',
      sourceId,
    })
  }
  for (const record of state.buckets.dueTodayItems) {
    const sourceId = `revision:${record.id}:due:${key}`
    if (seen(sourceId)) continue
    drafts.push({
      title: 'Revision due today',
      message: `Time to revise “${revisionTitle(record)}”.`,
      type: 'revision',
      link: '/revision',
      sourceId,
    })
  }
  return drafts
}

/**
 * The ids to remove so that at most 150 remain: among the unimportant ones, oldest first with the
 * read ones before the unread. Important notifications are never trimmed.
 */
export function notificationsToTrim(items: readonly AppNotification[], limit = KEPT_LIMIT): string[] {
  const excess = items.length - limit
  if (excess <= 0) return []
  const created = (n: AppNotification) => (typeof n.createdAt === 'string' ? n.createdAt : '')
  const candidates = items
    .filter((n) => !n.important)
    .sort((a, b) => (created(a) < created(b) ? -1 : created(a) > created(b) ? 1 : 0))
    .sort((a, b) => Number(!!b.read) - Number(!!a.read))
  return candidates.slice(0, excess).map((n) => n.id)
}
