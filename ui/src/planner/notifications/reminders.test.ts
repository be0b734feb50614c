import '@/test/timeZone'
import { describe, expect, it } from 'vitest'
import { newEventFields, newTaskFields, type CalendarEvent, type CalendarTask } from '../calendar/records'
import { newRevisionRecord, revisionBuckets, type RevisionRecord } from '../revision/records'
import { addPinnedSlot, buildSchedule } from '../revision/schedule'
import { newNotificationFields, panelOrder, shownNotifications, timeAgo, type AppNotification } from './records'
import { notificationsToTrim, planReminders, type ReminderState } from './reminders'

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)
const DAY = 86_400_000
const NOW = local(2026, 3, 10, 12)

function event(id: string, at: Date, extra: Partial<CalendarEvent> = {}): CalendarEvent {
  return { ...newEventFields({ title: id, dateTime: at.toISOString() }, NOW), id, ...extra } as CalendarEvent
}
function task(id: string, due: Date | null, extra: Partial<CalendarTask> = {}): CalendarTask {
  return { ...newTaskFields({ title: id, dueDate: due?.toISOString() ?? null }, NOW), id, ...extra } as CalendarTask
}
function revision(slug: string, due: Date): RevisionRecord {
  const rec = newRevisionRecord({ section: 'dsa', slug, title: slug === 'untitled' ? '' : `T ${slug}` }, {}, NOW)
  return { ...rec, schedule: addPinnedSlot(buildSchedule(NOW, 'custom', undefined, 0), due) }
}

function state(partial: Partial<Omit<ReminderState, 'buckets'>> & { revisions?: RevisionRecord[] }, now = NOW) {
  return {
    events: partial.events ?? [],
    tasks: partial.tasks ?? [],
    buckets: revisionBuckets(partial.revisions ?? [], now),
    known: partial.known ?? new Set<string>(),
    remembered: partial.remembered ?? new Set<string>(),
  }
}
const brief = (list: ReturnType<typeof planReminders>) => list.map((d) => [d.sourceId, d.title, d.message])

interface Case {
  name: string
  run: () => void
}

const CASES: Case[] = [
  {
    name: 'an event 5 days ahead with only d3 and h1 gets nothing until it is 3 days ahead, then one reminder',
    run() {
      const e = event('e1', new Date(NOW.getTime() + 5 * DAY), {
        companyName: 'Google',
        title: 'OA',
        reminders: { d7: false, d3: true, d1: false, h1: true },
      })
      expect(planReminders(state({ events: [e] }), NOW)).toEqual([])
      const later = new Date(NOW.getTime() + 2 * DAY)
      const made = planReminders(state({ events: [e] }, later), later)
      expect(made).toEqual([
        {
          title: 'Upcoming event',
          message: 'Google — OA is coming up soon.',
          type: 'event',
          link: '/calendar',
          sourceId: 'event:e1:soon',
        },
      ])
      // one reminder in all: the smaller offset makes nothing more
      const hourBefore = new Date(NOW.getTime() + 5 * DAY - 30 * 60_000)
      expect(planReminders(state({ events: [e], known: new Set(['event:e1:soon']) }, hourBefore), hourBefore)).toEqual(
        [],
      )
    },
  },
  {
    name: 'an event in the past, or with every reminder off, gets nothing; one without reminders counts all four',
    run() {
      const past = event('p', new Date(NOW.getTime() - 60_000))
      const off = event('off', new Date(NOW.getTime() + DAY), {
        reminders: { d7: false, d3: false, d1: false, h1: false },
      })
      const bare = event('bare', new Date(NOW.getTime() + 6 * DAY))
      delete (bare as Partial<CalendarEvent>).reminders
      expect(brief(planReminders(state({ events: [past, off, bare] }), NOW))).toEqual([
        ['event:bare:soon', 'Upcoming event', 'bare is coming up soon.'],
      ])
    },
  },
  {
    name: 'a task due yesterday gets "Task overdue"; one due today "Task due today", and no "Task overdue" later',
    run() {
      const tasks = [
        task('y', local(2026, 3, 9, 18)),
        task('t', local(2026, 3, 10)),
        task('tomorrow', local(2026, 3, 11)),
        task('done', local(2026, 3, 1), { completed: true }),
        task('undated', null),
      ]
      const made = planReminders(state({ tasks }), NOW)
      expect(brief(made)).toEqual([
        ['task:y:due', 'Task overdue', 'y'],
        ['task:t:due', 'Task due today', 't'],
      ])
      const nextDay = local(2026, 3, 11, 9)
      const known = new Set(made.map((d) => d.sourceId))
      expect(brief(planReminders(state({ tasks, known }, nextDay), nextDay))).toEqual([
        ['task:tomorrow:due', 'Task due today', 'tomorrow'],
      ])
    },
  },
  {
    name: 'a revision that stays overdue for three days gets one notification per day',
    run() {
      const rec = revision('graphs', local(2026, 3, 9, 9))
      const known = new Set<string>()
      for (const day of [10, 11, 12]) {
        const now = local(2026, 3, day, 10)
        const made = planReminders(state({ revisions: [rec], known }, now), now)
        expect(brief(made)).toEqual([
          [`revision:dsa__graphs:overdue:2026-03-${day}`, 'Revision overdue', '“T graphs” is overdue for revision.'],
        ])
        made.forEach((d) => known.add(d.sourceId))
        expect(planReminders(state({ revisions: [rec], known }, now), now)).toEqual([])
      }
      expect(known.size).toBe(3)
    },
  },
  {
    name: 'the order is events, tasks, overdue revisions, due revisions; a source id remembered by the bell is skipped',
    run() {
      const made = planReminders(
        state({
          events: [event('e', new Date(NOW.getTime() + DAY))],
          tasks: [task('t', NOW)],
          revisions: [revision('untitled', local(2026, 3, 10, 20)), revision('old', local(2026, 3, 1))],
          remembered: new Set(['task:t:due']),
        }),
        NOW,
      )
      expect(brief(made)).toEqual([
        ['event:e:soon', 'Upcoming event', 'e is coming up soon.'],
        ['revision:dsa__old:overdue:2026-03-10', 'Revision overdue', '“T old” is overdue for revision.'],
        ['revision:dsa__untitled:due:2026-03-10', 'Revision due today', 'Time to revise “untitled”.'],
      ])
    },
  },
  {
    name: '151 notifications, one read: the read one goes first; important ones are never trimmed',
    run() {
      const items: AppNotification[] = Array.from({ length: 151 }, (_, i) => ({
        ...newNotificationFields({ title: `n${i}` }, new Date(NOW.getTime() + i * 1000)),
        id: `n${i}`,
      }))
      items[100] = { ...items[100], read: true }
      expect(notificationsToTrim(items)).toEqual(['n100'])
      const important = items.map((n, i) => (i < 153 ? { ...n, important: i !== 5 && i !== 7 } : n))
      expect(notificationsToTrim([...important, { ...important[0], id: 'x', important: true }])).toEqual(['n5', 'n7'])
      expect(notificationsToTrim(items.map((n) => ({ ...n, important: true })))).toEqual([])
      expect(notificationsToTrim(items.slice(0, 150))).toEqual([])
    },
  },
]

describe('the reminder pass', () => {
  it.each(CASES.map((c) => [c.name, c] as const))('%s', (_name, c) => c.run())
})

describe('notification records', () => {
  it.each([
    [30_000, 'Just now'],
    [5 * 60_000, '5m ago'],
    [90 * 60_000, '1h ago'],
    [47 * 3_600_000, '1d ago'],
    [8 * DAY, 'Mar 2'],
  ])('created %i ms ago reads %s', (ago, text) => {
    expect(timeAgo(new Date(NOW.getTime() - ago).toISOString(), NOW)).toBe(text)
  })

  it('reads dates and toDate objects; missing is empty', () => {
    expect(timeAgo(new Date(NOW.getTime() - 120_000), NOW)).toBe('2m ago')
    expect(timeAgo({ toDate: () => new Date(NOW.getTime() - 3 * DAY) }, NOW)).toBe('3d ago')
    expect(timeAgo(undefined, NOW)).toBe('')
  })

  it('shows the newest 50; the panel puts important first, then unread', () => {
    const items = Array.from({ length: 60 }, (_, i) => ({
      ...newNotificationFields({ title: `n${i}` }, new Date(NOW.getTime() + i * 1000)),
      id: `n${i}`,
      read: i % 2 === 0,
      important: i === 20,
    }))
    const shown = shownNotifications(items)
    expect(shown).toHaveLength(50)
    expect(shown[0].id).toBe('n59')
    expect(panelOrder(shown.slice(0, 4)).map((n) => n.id)).toEqual(['n59', 'n57', 'n58', 'n56'])
    expect(panelOrder(shown)[0].id).toBe('n20')
  })
})
