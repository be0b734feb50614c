import '@/test/timeZone'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ReactNode } from 'react'
import { fireEvent, render, screen, within } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { PlainFrame } from '@/test/plainFrame'
import { freshPlannerStore } from '@/test/plannerStore'
import { getCollectionItems } from '../localCollections'
import { PlannerUserProvider } from '../session'
import CalendarPage from './CalendarPage'
import { newEventFields, type CalendarEvent, type CalendarTask } from './records'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)

function seedEvents(list: Partial<CalendarEvent>[]) {
  const records = list.map((fields, i) => ({ ...newEventFields({}, new Date()), id: `e${i}`, ...fields }))
  localStorage.setItem('col:events:u1', JSON.stringify(records))
}

function renderPage(uid: string | null = 'u1') {
  const wrap = (children: ReactNode) => <PlannerUserProvider uid={uid}>{children}</PlannerUserProvider>
  return render(wrap(<CalendarPage Frame={PlainFrame} />))
}

const cell = (key: string) => document.querySelector<HTMLElement>(`[data-day="${key}"]`)!
const dialog = () => screen.getByRole('dialog')
const events = () => getCollectionItems<CalendarEvent>('events:u1')

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(local(2026, 3, 10, 12))
  freshPlannerStore()
})
afterEach(() => vi.useRealTimers())

// The page renders 42 day cells; role queries over it are slow on a loaded machine.
describe('CalendarPage', { timeout: 30_000 }, () => {
  it('starts on the month with the empty card, framed as "Calendar" with an empty subtitle', () => {
    renderPage()
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Calendar')
    expect(screen.getByTestId('subtitle')).toHaveTextContent('')
    expect(screen.getByText('No events yet')).toBeInTheDocument()
    expect(
      screen.getByText("Add your OAs, interviews and deadlines and they'll show up here and on your dashboard."),
    ).toBeInTheDocument()
    expect(screen.getByText('March 2026')).toBeInTheDocument()
    expect(screen.getByText('Nothing here yet. Add your first task.')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Add your first event' }))
    expect(within(dialog()).getByRole('heading', { name: 'New event' })).toBeInTheDocument()
  })

  it('the event editor validates, adds a trimmed event and shows it as a chip', () => {
    renderPage()
    fireEvent.click(cell('2026-03-12'))
    const form = dialog()
    expect(within(form).getByLabelText('Title')).toHaveFocus()
    expect(within(form).getByLabelText('Date')).toHaveValue('2026-03-12')
    expect(within(form).getByLabelText('Time')).toHaveValue('09:00')
    fireEvent.click(within(form).getByRole('button', { name: 'Add event' }))
    expect(within(form).getByRole('alert')).toHaveTextContent('Give the event a title.')
    fireEvent.change(within(form).getByLabelText('Title'), { target: { value: '  Google OA  ' } })
    expect(within(form).queryByRole('alert')).toBeNull()
    fireEvent.change(within(form).getByLabelText('Date'), { target: { value: '' } })
    fireEvent.click(within(form).getByRole('button', { name: 'Add event' }))
    expect(within(form).getByRole('alert')).toHaveTextContent('Pick a valid date and time.')
    fireEvent.change(within(form).getByLabelText('Date'), { target: { value: '2026-03-12' } })
    fireEvent.change(within(form).getByLabelText('Company (optional)'), { target: { value: 'Google' } })
    fireEvent.click(within(form).getByRole('button', { name: 'High' }))
    fireEvent.click(within(form).getByRole('button', { name: '1 hour before' }))
    fireEvent.click(within(form).getByRole('button', { name: 'Add event' }))
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(events()[0]).toMatchObject({
      title: 'Google OA',
      companyName: 'Google',
      eventType: 'OA',
      priority: 'high',
      dateTime: local(2026, 3, 12, 9).toISOString(),
      reminders: { d7: true, d3: true, d1: true, h1: false },
    })
    const chip = within(cell('2026-03-12')).getByRole('button', { name: /Google OA/ })
    expect(chip).toHaveAttribute('title', 'Google OA · Google')
    expect(chip).toHaveTextContent('9:00 AM')
    expect(screen.queryByText('No events yet')).toBeNull()
  })

  it('editing keeps the title as typed and resets remindersSent on a new date; Delete removes at once', () => {
    seedEvents([
      {
        title: 'Interview',
        dateTime: local(2026, 3, 12, 10).toISOString(),
        remindersSent: { d7: true, d3: false, d1: false, h1: false },
      },
    ])
    renderPage()
    fireEvent.click(within(cell('2026-03-12')).getByRole('button', { name: /Interview/ }))
    const form = dialog()
    expect(within(form).getByRole('heading', { name: 'Edit event' })).toBeInTheDocument()
    fireEvent.change(within(form).getByLabelText('Title'), { target: { value: '  Onsite  ' } })
    fireEvent.click(within(form).getByRole('button', { name: 'Save changes' }))
    expect(events()[0]).toMatchObject({
      title: '  Onsite  ',
      remindersSent: { d7: false, d3: false, d1: false, h1: false },
    })
    fireEvent.click(within(cell('2026-03-12')).getByRole('button', { name: /Onsite/ }))
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Delete' }))
    expect(events()).toEqual([])
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a day with five events shows three chips and "+2 more"', () => {
    seedEvents([8, 9, 10, 11, 12].map((h) => ({ title: `E${h}`, dateTime: local(2026, 3, 12, h).toISOString() })))
    renderPage()
    const day = within(cell('2026-03-12'))
    expect(day.getAllByRole('button')).toHaveLength(3)
    expect(day.getByText('+2 more')).toBeInTheDocument()
  })

  it('"Next" from January 31 shows February; the week view moves by seven days; the day view by one', () => {
    vi.setSystemTime(local(2026, 1, 31, 10))
    renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Next' }))
    expect(screen.getByText('February 2026')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Week' }))
    expect(screen.getByText('Feb 22 – Feb 28')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Next' }))
    expect(screen.getByText('Mar 1 – Mar 7')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Previous' }))
    fireEvent.click(screen.getByRole('button', { name: 'Day' }))
    expect(screen.getByText('Sat, Feb 28, 2026')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Today' }))
    expect(screen.getByText('Sat, Jan 31, 2026')).toBeInTheDocument()
  })

  it('the day view puts 05:30 under "Earlier", 23:15 under "Later" and 22:45 in the 10 PM row', () => {
    seedEvents([
      { title: 'Dawn', dateTime: local(2026, 3, 10, 5, 30).toISOString() },
      { title: 'Night', dateTime: local(2026, 3, 10, 23, 15).toISOString() },
      {
        title: 'Late',
        dateTime: local(2026, 3, 10, 22, 45).toISOString(),
        companyName: 'Meta',
        eventType: 'Interview',
      },
    ])
    renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Day' }))
    const rows = document.querySelectorAll('[data-hour]')
    expect(rows).toHaveLength(17)
    expect(rows[0]).toHaveTextContent('6 AM')
    expect(document.querySelector('[data-hour="12"]')).toHaveTextContent('12 PM')
    expect(document.querySelector('[data-hour="22"]')).toHaveTextContent('10 PMLateMeta · Interview10:45 PM')
    const earlier = screen.getByText('Earlier').parentElement!
    expect(earlier).toHaveTextContent('Dawn')
    expect(screen.getByText('Later').parentElement!).toHaveTextContent('Night')
    fireEvent.click(document.querySelector('[data-hour="14"]')!)
    expect(within(dialog()).getByLabelText('Time')).toHaveValue('14:00')
    expect(within(dialog()).getByLabelText('Date')).toHaveValue('2026-03-10')
  })

  it('Enter or Space on a day cell opens a new event there; on a chip inside it, it does not', () => {
    seedEvents([{ title: 'Chip', dateTime: local(2026, 3, 14, 9).toISOString() }])
    renderPage()
    fireEvent.keyDown(within(cell('2026-03-14')).getByRole('button', { name: /Chip/ }), { key: 'Enter' })
    expect(screen.queryByRole('dialog')).toBeNull()
    fireEvent.keyDown(cell('2026-03-14'), { key: ' ' })
    expect(within(dialog()).getByLabelText('Date')).toHaveValue('2026-03-14')
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByRole('dialog')).toBeNull()
    fireEvent.keyDown(cell('2026-03-15'), { key: 'Enter' })
    expect(within(dialog()).getByLabelText('Date')).toHaveValue('2026-03-15')
    fireEvent.click(screen.getByTestId('modal-backdrop'))
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('tasks: a date-only task is due at local midnight; rows order open first; completing hides it', () => {
    renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Add task' }))
    let form = dialog()
    fireEvent.click(within(form).getByRole('button', { name: 'Add task' }))
    expect(within(form).getByRole('alert')).toHaveTextContent('Give the task a title.')
    fireEvent.change(within(form).getByLabelText('Title'), { target: { value: ' Graphs ' } })
    expect(within(form).getByLabelText('Due date')).toHaveValue('2026-03-10')
    fireEvent.click(within(form).getByRole('button', { name: 'Add task' }))
    const tasks = () => getCollectionItems<CalendarTask>('tasks:u1')
    expect(tasks()[0]).toMatchObject({ title: 'Graphs', dueDate: local(2026, 3, 10).toISOString(), completed: false })
    expect(screen.getByText('1 open')).toBeInTheDocument()
    expect(screen.getByText('Mar 10 · Today')).toBeInTheDocument()

    fireEvent.click(screen.getByRole('button', { name: 'Add task' }))
    form = dialog()
    fireEvent.change(within(form).getByLabelText('Title'), { target: { value: 'Later' } })
    fireEvent.change(within(form).getByLabelText('Due date'), { target: { value: '2026-03-12' } })
    fireEvent.change(within(form).getByLabelText('Time (optional)'), { target: { value: '18:30' } })
    fireEvent.click(within(form).getByRole('button', { name: 'High' }))
    fireEvent.click(within(form).getByRole('button', { name: 'Add task' }))
    // open tasks by due time: Graphs (today) before Later
    expect(screen.getAllByRole('checkbox').map((c) => c.parentElement!.textContent)).toEqual([
      'GraphsMediumMar 10 · Today',
      'LaterHighMar 12 · in 2 days',
    ])
    fireEvent.click(screen.getAllByRole('checkbox', { name: 'Mark complete' })[0])
    expect(screen.getByText('1 open')).toBeInTheDocument()
    expect(screen.queryByText('Graphs')).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: 'Show completed' }))
    expect(screen.getAllByRole('checkbox').map((c) => c.getAttribute('aria-label'))).toEqual([
      'Mark complete',
      'Mark incomplete',
    ])
    fireEvent.click(screen.getByRole('button', { name: 'Low' }))
    expect(screen.getByText('Nothing here yet. Add your first task.')).toBeInTheDocument()
  })

  it('without a user the lists are empty and saving does nothing', () => {
    renderPage(null)
    fireEvent.click(cell('2026-03-12'))
    fireEvent.change(within(dialog()).getByLabelText('Title'), { target: { value: 'X' } })
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Add event' }))
    expect(screen.getByText('No events yet')).toBeInTheDocument()
    expect(bridge.invoke).not.toHaveBeenCalled()
  })
})
