import '@/test/timeZone'
import { describe, expect, it } from 'vitest'
import {
  addMonthsClamped,
  eventsOnDay,
  formatDayTitle,
  formatMonthTitle,
  formatShortDate,
  formatTime,
  highPriorityItems,
  joinDateTime,
  LATEST_TIME_MS,
  monthGrid,
  relativeDayLabel,
  sameDay,
  splitDateTime,
  upcomingEvents,
  weekDays,
} from './dates'
import { eventFormResult, eventFormStart, taskFormResult, taskFormStart } from './editors'
import { eventPatch, newEventFields, newTaskFields, priorityOf, priorityTint, sortTasks } from './records'
import type { CalendarEvent, CalendarTask } from './records'
import { calendarTitle, moveCursor } from './CalendarPage'

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)
const NOW = local(2026, 3, 10, 12)

function event(id: string, at: Date | string, extra: Partial<CalendarEvent> = {}): CalendarEvent {
  const dateTime = typeof at === 'string' ? at : at.toISOString()
  return { ...newEventFields({ title: id, dateTime }, NOW), id, ...extra } as CalendarEvent
}
function task(id: string, due: Date | null, extra: Partial<CalendarTask> = {}): CalendarTask {
  return { ...newTaskFields({ title: id, dueDate: due?.toISOString() ?? null }, NOW), id, ...extra } as CalendarTask
}

describe('calendar dates', () => {
  it('January 31 plus one month is the last day of February; the week view moves by seven days', () => {
    const jan31 = local(2026, 1, 31, 15, 20)
    expect(addMonthsClamped(jan31, 1)).toEqual(local(2026, 2, 28, 15, 20))
    expect(addMonthsClamped(local(2024, 1, 31), 1)).toEqual(local(2024, 2, 29))
    expect(addMonthsClamped(local(2026, 3, 31), -1)).toEqual(local(2026, 2, 28))
    expect(moveCursor(jan31, 'month', 1)).toEqual(local(2026, 2, 28, 15, 20))
    // across the change to daylight saving the local time of day stays
    expect(moveCursor(local(2026, 3, 4, 9), 'week', 1)).toEqual(local(2026, 3, 11, 9))
    expect(moveCursor(local(2026, 3, 11, 9), 'week', -1)).toEqual(local(2026, 3, 4, 9))
    expect(moveCursor(local(2026, 3, 8, 9), 'day', -1)).toEqual(local(2026, 3, 7, 9))
  })

  it('titles the three views', () => {
    expect(calendarTitle(local(2026, 3, 1), 'month')).toBe('March 2026')
    expect(calendarTitle(local(2026, 3, 4), 'week')).toBe('Mar 1 – Mar 7')
    expect(calendarTitle(local(2026, 3, 1), 'day')).toBe('Sun, Mar 1, 2026')
    expect(formatMonthTitle(local(2026, 3, 1))).toBe('March 2026')
    expect(formatDayTitle(local(2026, 3, 1).toISOString())).toBe('Sun, Mar 1, 2026')
  })

  it('lays out 42 days from the Sunday on or before the first and weeks from Sunday', () => {
    const grid = monthGrid(local(2026, 3, 17))
    expect(grid).toHaveLength(42)
    expect(grid[0]).toEqual(local(2026, 3, 1))
    expect(grid[41]).toEqual(local(2026, 4, 11))
    expect(monthGrid(local(2026, 4, 1))[0]).toEqual(local(2026, 3, 29))
    expect(weekDays(local(2026, 3, 11, 18)).map((d) => d.getDate())).toEqual([8, 9, 10, 11, 12, 13, 14])
  })

  it('splits and joins local dates and times', () => {
    const at = local(2026, 3, 8, 5, 30).toISOString()
    expect(splitDateTime(at)).toEqual({ date: '2026-03-08', time: '05:30' })
    expect(splitDateTime(null)).toEqual({ date: '', time: '' })
    expect(joinDateTime('2026-03-08', '05:30')).toBe(at)
    expect(joinDateTime('2026-03-08', '')).toBe(local(2026, 3, 8).toISOString())
    expect(joinDateTime('', '10:00')).toBeNull()
    expect(joinDateTime('2026-02-30', '10:00')).toBeNull()
    expect(joinDateTime('2026-03-08', '25:00')).toBeNull()
  })

  it('formats en-US dates and relative days', () => {
    expect(formatShortDate(local(2026, 3, 1).toISOString())).toBe('Mar 1')
    expect(formatTime(local(2026, 3, 1, 9, 5).toISOString())).toBe('9:05 AM')
    expect(
      [-3, -1, 0, 1, 4].map((n) => relativeDayLabel(local(2026, 3, 10 + n, n === 0 ? 23 : 1).toISOString(), NOW)),
    ).toEqual(['3 days ago', 'Yesterday', 'Today', 'Tomorrow', 'in 4 days'])
    expect(sameDay(local(2026, 3, 8, 0, 1), local(2026, 3, 8, 23, 59).toISOString())).toBe(true)
  })

  it('lists upcoming events and the events of a day by time', () => {
    const list = [event('b', local(2026, 3, 12, 9)), event('a', local(2026, 3, 11, 9)), event('old', local(2026, 3, 9))]
    expect(upcomingEvents(list, 1, NOW).map((e) => e.id)).toEqual(['a'])
    expect(upcomingEvents(list, undefined, NOW).map((e) => e.id)).toEqual(['a', 'b'])
    expect(eventsOnDay([...list, event('a2', local(2026, 3, 11, 8))], local(2026, 3, 11)).map((e) => e.id)).toEqual([
      'a2',
      'a',
    ])
  })

  it('high-priority items: future high events and open high tasks, by time, an undated task last', () => {
    const items = highPriorityItems(
      [
        event('e1', local(2026, 3, 20), { priority: 'high', companyName: 'Google', eventType: 'OA' }),
        event('past', local(2026, 3, 1), { priority: 'high' }),
        event('low', local(2026, 3, 11), { priority: 'low' }),
      ],
      [
        task('t-none', null, { priority: 'high' }),
        task('t1', local(2026, 3, 15), { priority: 'high' }),
        task('t-done', local(2026, 3, 11), { priority: 'high', completed: true }),
      ],
      undefined,
      NOW,
    )
    expect(items.map((i) => [i.id, i.kind, i.title, i.sub])).toEqual([
      ['t_t1', 'task', 't1', 'Task'],
      ['e_e1', 'event', 'Google — e1', 'OA'],
      ['t_t-none', 'task', 't-none', 'Task'],
    ])
    expect(LATEST_TIME_MS).toBe(8_640_000_000_000_000)
    expect(
      highPriorityItems(
        [],
        [task('x', null, { priority: 'high' }), task('y', local(2026, 3, 1), { priority: 'high' })],
        1,
        NOW,
      ).map((i) => i.id),
    ).toEqual(['t_y'])
  })
})

describe('calendar records', () => {
  it('a new event is trimmed and defaulted; an edit stores its patch as given', () => {
    const fresh = newEventFields({ title: '  Google OA  ', companyName: ' Google ', description: ' x ' }, NOW)
    expect(fresh).toMatchObject({
      title: 'Google OA',
      companyName: 'Google',
      description: 'x',
      eventType: 'Other',
      priority: 'medium',
      reminders: { d7: true, d3: true, d1: true, h1: true },
      remindersSent: { d7: false, d3: false, d1: false, h1: false },
    })
    expect(Object.keys(fresh)).toEqual([
      'title',
      'companyName',
      'eventType',
      'description',
      'dateTime',
      'priority',
      'reminders',
      'remindersSent',
      'createdAt',
      'updatedAt',
    ])
    expect(newEventFields({ title: '   ' }, NOW).title).toBe('Untitled event')
    expect(eventPatch({ title: '  spaced  ' }, NOW)).toEqual({ title: '  spaced  ', updatedAt: NOW.toISOString() })
  })

  it('an update that carries a new date sets remindersSent back to all false', () => {
    expect(eventPatch({ dateTime: local(2026, 4, 1).toISOString() }, NOW).remindersSent).toEqual({
      d7: false,
      d3: false,
      d1: false,
      h1: false,
    })
    expect(eventPatch({ dateTime: '' }, NOW)).not.toHaveProperty('remindersSent')
  })

  it('tasks without a due date sort first; priorityOf falls back to medium', () => {
    expect(
      sortTasks([task('b', local(2026, 3, 2)), task('none', null), task('a', local(2026, 3, 1))]).map((t) => t.id),
    ).toEqual(['none', 'a', 'b'])
    expect(priorityOf('urgent').value).toBe('medium')
    expect(priorityTint('high')).toBe('color-mix(in srgb, var(--orange) 16%, transparent)')
  })
})

describe('editor rules', () => {
  it('an event needs a title and a valid date and time', () => {
    const form = eventFormStart(null, '2026-03-12', '14:00', NOW)
    expect(form).toMatchObject({ date: '2026-03-12', time: '14:00', eventType: 'OA', priority: 'medium' })
    expect(eventFormStart(null, undefined, undefined, NOW)).toMatchObject({ date: '2026-03-10', time: '09:00' })
    expect(eventFormResult({ ...form, title: '   ' })).toEqual({ error: 'Give the event a title.' })
    expect(eventFormResult({ ...form, title: 'OA', date: '' })).toEqual({ error: 'Pick a valid date and time.' })
    expect(eventFormResult({ ...form, title: ' OA ' })).toMatchObject({
      fields: { title: ' OA ', dateTime: local(2026, 3, 12, 14).toISOString() },
    })
  })

  it('a date-only task is due at local midnight; an edited task without a date is offered today', () => {
    const form = { ...taskFormStart(null, NOW), title: 'Graphs', date: '2026-03-08', time: '' }
    expect(taskFormResult(form)).toMatchObject({ fields: { dueDate: local(2026, 3, 8).toISOString() } })
    expect(taskFormResult({ ...form, date: '' })).toMatchObject({ fields: { dueDate: null } })
    expect(taskFormResult({ ...form, title: '' })).toEqual({ error: 'Give the task a title.' })
    expect(taskFormStart(task('undated', null), NOW)).toMatchObject({ date: '2026-03-10', time: '' })
  })
})
