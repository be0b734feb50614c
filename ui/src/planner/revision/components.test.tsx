import '@/test/timeZone'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ReactNode } from 'react'
import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { bridge } from '@/test/bridge'
import { PlainFrame } from '@/test/plainFrame'
import { freshPlannerStore } from '@/test/plannerStore'
import { getCollectionItems } from '../localCollections'
import { PlannerUserProvider } from '../session'
import { dayKey } from './dates'
import { heatLevel, heatmapGrid, heatmapMonthLabels, heatmapWeek, rangeTotal } from './heatmap'
import { newRevisionRecord, revisedFields, type RevisionRecord } from './records'
import { addPinnedSlot, buildSchedule } from './schedule'
import { REVISED_MS, RevisionButton, revisionDropdownPlacement } from './RevisionButton'
import RevisionPage, { revisionSubtitle, trackedOrder } from './RevisionPage'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)
const NOW = local(2026, 3, 10, 12)
const item = {
  section: 'dsa',
  slug: 'two-sum',
  title: 'Two Sum',
  difficulty: 'Easy',
  topic: 'Arrays',
  basePath: '/section/dsa',
}
const records = () => getCollectionItems<RevisionRecord>('revisions:u1')

function wrap(children: ReactNode) {
  return (
    <MemoryRouter>
      <PlannerUserProvider uid="u1">{children}</PlannerUserProvider>
    </MemoryRouter>
  )
}

function seed(list: RevisionRecord[]) {
  localStorage.setItem('col:revisions:u1', JSON.stringify(list))
}

function customRecord(slug: string, dues: Date[], extra: Partial<RevisionRecord> = {}): RevisionRecord {
  let schedule = buildSchedule(NOW, 'custom', undefined, 0)
  for (const due of dues) schedule = addPinnedSlot(schedule, due)
  return {
    ...newRevisionRecord({ section: 'dsa', slug, title: `Title ${slug}` }, {}, local(2026, 2, 1)),
    schedule,
    ...extra,
  }
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0))
const mainButton = () => screen.getByTitle('Record a revision now')

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(NOW)
  freshPlannerStore({ events: true })
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('RevisionButton', () => {
  it('a click while the previous recording runs is ignored; separate clicks record separately', async () => {
    render(wrap(<RevisionButton meta={item} compact />))
    await settle()
    expect(screen.queryByTestId('revision-count')).toBeNull()
    fireEvent.click(mainButton())
    fireEvent.click(mainButton())
    await settle()
    expect(records()[0].totalRevisions).toBe(1)
    expect(screen.getByTestId('revision-count')).toHaveTextContent('1')
    expect(mainButton()).toHaveTextContent('Revised!')
    fireEvent.click(mainButton())
    await settle()
    expect(records()[0].totalRevisions).toBe(2)
    await act(() => vi.advanceTimersByTimeAsync(REVISED_MS - 10))
    expect(mainButton()).toHaveTextContent('Revised!')
    await act(() => vi.advanceTimersByTimeAsync(20))
    expect(mainButton()).toHaveTextContent('Mark revised')
  })

  it('the dropdown offers undo only above 0; after it the badge shows the lower count', async () => {
    render(wrap(<RevisionButton meta={item} />))
    await settle()
    expect(document.querySelector('[data-tracked]')).toHaveAttribute('data-tracked', 'false')
    fireEvent.click(screen.getByRole('button', { name: 'Revision details' }))
    let drop = screen.getByRole('dialog', { name: 'Revision tracking' })
    expect(drop).toHaveTextContent('Never')
    expect(within(drop).queryByRole('button', { name: 'Undo last revision' })).toBeNull()
    fireEvent.click(within(drop).getByRole('button', { name: 'Mark as revised now' }))
    await settle()
    fireEvent.click(mainButton())
    await settle()
    drop = screen.getByRole('dialog', { name: 'Revision tracking' })
    expect(document.querySelector('[data-tracked]')).toHaveAttribute('data-tracked', 'true')
    expect(drop).toHaveTextContent('2total revisions')
    expect(drop).toHaveTextContent('Mar 10, 12:00 PMlast revised')
    // both revisions at the same instant: the third slot is laid out 7 days after them
    expect(drop).toHaveTextContent('Next: Due in 7 days')
    expect(within(drop).getAllByRole('listitem')).toHaveLength(2)
    fireEvent.click(within(drop).getByRole('button', { name: 'Undo last revision' }))
    await settle()
    expect(screen.getByTestId('revision-count')).toHaveTextContent('1')
    fireEvent.mouseDown(document.body)
    expect(screen.queryByRole('dialog', { name: 'Revision tracking' })).toBeNull()
  })

  it('"Configure schedule" closes the dropdown, opens the editor and tells the host', async () => {
    const onOpenChange = vi.fn()
    render(wrap(<RevisionButton meta={item} onScheduleEditorOpenChange={onOpenChange} />))
    await settle()
    fireEvent.click(screen.getByRole('button', { name: 'Revision details' }))
    fireEvent.click(screen.getByRole('button', { name: 'Configure schedule' }))
    expect(screen.queryByRole('dialog', { name: 'Revision tracking' })).toBeNull()
    expect(screen.getByRole('dialog', { name: 'Revision dates' })).toHaveTextContent('Two Sum')
    expect(onOpenChange.mock.calls).toEqual([[true]])
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    expect(onOpenChange.mock.calls).toEqual([[true], [false]])
  })

  it.each([
    ['below, under the right edge', { top: 100, bottom: 136, right: 900 }, 300, { top: 144, left: 612, width: 288 }],
    [
      'above when it does not fit below',
      { top: 700, bottom: 736, right: 900 },
      300,
      { top: 392, left: 612, width: 288 },
    ],
    ['clamped to the left edge', { top: 100, bottom: 136, right: 100 }, 300, { top: 144, left: 12, width: 288 }],
    ['clamped to the right edge', { top: 100, bottom: 136, right: 1300 }, 300, { top: 144, left: 900, width: 288 }],
    ['a narrow window', { top: 100, bottom: 136, right: 200 }, 300, { top: 144, left: 12, width: 176 }],
    ['kept 12 px from the bottom', { top: 300, bottom: 336, right: 900 }, 600, { top: 188, left: 612, width: 288 }],
  ])('placement %s', (_name, group, height, expected) => {
    const win = _name === 'a narrow window' ? { width: 200, height: 800 } : { width: 1200, height: 800 }
    expect(revisionDropdownPlacement(group, height, win)).toEqual(expected)
  })
})

describe('RevisionScheduleEditor', () => {
  const openEditor = async (meta = item) => {
    render(wrap(<RevisionButton meta={meta} />))
    await settle()
    fireEvent.click(screen.getByRole('button', { name: 'Revision details' }))
    fireEvent.click(screen.getByRole('button', { name: 'Configure schedule' }))
    return screen.getByRole('dialog', { name: 'Revision dates' })
  }
  const day = (editor: HTMLElement, key: string) => editor.querySelector<HTMLButtonElement>(`[data-day="${key}"]`)!

  it('three future days for an untracked item make a custom record with three pinned 09:00 slots, target 3', async () => {
    const editor = await openEditor()
    const save = within(editor).getByRole('button', { name: 'Save' })
    expect(save).toBeDisabled()
    expect(editor).toHaveTextContent('No revisions scheduled.')
    expect(within(editor).getByText('March 2026')).toBeInTheDocument()
    expect(day(editor, '2026-03-09')).toBeDisabled()
    expect(day(editor, '2026-03-10')).toBeEnabled()
    for (const key of ['2026-03-20', '2026-03-12']) fireEvent.click(day(editor, key))
    fireEvent.click(within(editor).getByRole('button', { name: 'Next month' }))
    expect(within(editor).getByText('April 2026')).toBeInTheDocument()
    fireEvent.click(day(editor, '2026-04-02'))
    expect(day(editor, '2026-04-02')).toHaveAttribute('aria-pressed', 'true')
    expect(day(editor, '2026-04-02')).toHaveAccessibleName('Apr 2, 2026')
    expect(editor).toHaveTextContent('3 revisions scheduled')
    expect(save).toBeEnabled()
    fireEvent.click(save)
    await settle()
    expect(screen.queryByRole('dialog', { name: 'Revision dates' })).toBeNull()
    const [rec] = records()
    expect(rec.schedule).toMatchObject({ mode: 'custom', targetCount: 3 })
    expect(rec.schedule.plan.map((s) => [s.dueAt, s.pinned, s.status])).toEqual([
      [local(2026, 3, 12, 9).toISOString(), true, 'pending'],
      [local(2026, 3, 20, 9).toISOString(), true, 'pending'],
      [local(2026, 4, 2, 9).toISOString(), true, 'pending'],
    ])
  })

  it('a past pending date stays selected; deselecting a day with two slots removes both', async () => {
    seed([
      customRecord('two-sum', [
        local(2026, 3, 5, 9),
        local(2026, 3, 14, 9),
        local(2026, 3, 14, 18),
        local(2026, 3, 20, 9),
      ]),
    ])
    const editor = await openEditor()
    expect(day(editor, '2026-03-05')).toBeDisabled()
    expect(day(editor, '2026-03-05')).toHaveAttribute('aria-pressed', 'true')
    fireEvent.click(day(editor, '2026-03-05'))
    expect(day(editor, '2026-03-05')).toHaveAttribute('aria-pressed', 'true')
    expect(editor).toHaveTextContent('3 revisions scheduled')
    expect(within(editor).getByRole('button', { name: 'Save' })).toBeDisabled()
    fireEvent.click(day(editor, '2026-03-14'))
    fireEvent.click(within(editor).getByRole('button', { name: 'Save' }))
    await settle()
    expect(records()[0].schedule.plan.map((s) => dayKey(s.dueAt))).toEqual(['2026-03-05', '2026-03-20'])
  })

  it('the banner shows only once the next slot\'s exact time has passed; "Mark done" keeps the editor open', async () => {
    seed([customRecord('two-sum', [local(2026, 3, 10, 15), local(2026, 3, 25, 9)])])
    const editor = await openEditor()
    expect(within(editor).queryByText('A revision is due now.')).toBeNull()
    await act(() => vi.advanceTimersByTimeAsync(3 * 3_600_000 + 1000))
    expect(within(editor).getByText('A revision is due now.')).toBeInTheDocument()
    fireEvent.click(within(editor).getByRole('button', { name: 'Mark done' }))
    await settle()
    expect(records()[0].totalRevisions).toBe(1)
    expect(within(editor).queryByText('A revision is due now.')).toBeNull()
    expect(editor).toHaveTextContent('1 revision scheduled · 1 done')
    fireEvent.click(within(editor).getByRole('button', { name: 'Stop tracking' }))
    await settle()
    expect(records()).toEqual([])
    expect(screen.queryByRole('dialog', { name: 'Revision dates' })).toBeNull()
  })
})

describe('heat map', () => {
  it.each([
    [0, 0],
    [1, 1],
    [2, 2],
    [3, 2],
    [4, 3],
    [6, 3],
    [7, 4],
    [40, 4],
  ])('%i revisions give level %i', (count, level) => {
    expect(heatLevel(count)).toBe(level)
  })

  it('53 weeks end with the week of today; days after today are out of range', () => {
    const { cols, gridStart, endOfWeek } = heatmapGrid({ '2026-03-10': 2 }, 53, NOW)
    expect(cols).toHaveLength(53)
    expect(dayKey(endOfWeek)).toBe('2026-03-14')
    expect(dayKey(gridStart)).toBe('2025-03-09')
    const last = cols[52]
    expect(last.map((c) => [c.key, c.outOfRange]).slice(1, 4)).toEqual([
      ['2026-03-09', false],
      ['2026-03-10', false],
      ['2026-03-11', true],
    ])
    expect(last[2]).toMatchObject({ count: 2, level: 2, isToday: true })
    const labels = heatmapMonthLabels(cols)
    expect(labels[0]).toEqual({ index: 0, label: 'Mar' })
    expect(labels[1]).toEqual({ index: 4, label: 'Apr' })
    expect(labels).toHaveLength(13)
  })

  it('range totals: the week sums its seven days, month and year only days up to today', () => {
    const counts = { '2026-03-08': 1, '2026-03-10': 2, '2026-03-02': 4, '2026-01-20': 8, '2025-01-01': 16 }
    expect(rangeTotal(counts, 'week', NOW)).toBe(3)
    expect(rangeTotal(counts, 'month', NOW)).toBe(7)
    expect(rangeTotal(counts, 'year', NOW)).toBe(15)
    expect(heatmapWeek(counts, NOW).map((c) => c.outOfRange)).toEqual([false, false, false, true, true, true, true])
  })
})

describe('revision page', () => {
  it('the subtitle counts overdue and due today; tracked order puts pending first, then the most revised', () => {
    expect(revisionSubtitle({ overdue: 1, dueToday: 2 })).toBe('3 to revise now')
    expect(revisionSubtitle({ overdue: 0, dueToday: 0 })).toBe('')
    const done = (slug: string, n: number) => customRecord(slug, [], { totalRevisions: n })
    const list = [
      done('d1', 2),
      customRecord('late', [local(2026, 3, 20)]),
      done('d2', 7),
      customRecord('soon', [local(2026, 3, 11)]),
    ]
    expect(trackedOrder(list, '').map((r) => r.slug)).toEqual(['soon', 'late', 'd2', 'd1'])
    expect(trackedOrder(list, '  TITLE D ').map((r) => r.slug)).toEqual(['d2', 'd1'])
    expect(trackedOrder(list, 'problems').map((r) => r.slug)).toHaveLength(4)
  })

  it('shows the skeleton while loading and the empty state without records', async () => {
    const answers: ((v: null) => void)[] = []
    bridge.on('db_get_meta', () => new Promise((r) => answers.push(r)))
    render(wrap(<RevisionPage Frame={PlainFrame} />))
    await settle()
    expect(document.querySelector('[aria-busy="true"]')).not.toBeNull()
    await act(async () => answers.forEach((answer) => answer(null)))
    await settle()
    expect(screen.getByText('Nothing under revision yet')).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'SQL Practice' })).toHaveAttribute('href', '/section/sql-practice')
    expect(screen.getByRole('link', { name: 'Notes' })).toHaveAttribute('href', '/subjects')
  })

  it('lists overdue, due today and upcoming records; "Revise" and the skip button act on the row', async () => {
    const withHistory = (r: RevisionRecord) => ({
      ...r,
      ...revisedFields(r, { section: 'dsa', slug: r.slug }, 'n', local(2026, 3, 10, 8)),
    })
    seed([
      customRecord('late', [local(2026, 3, 7, 9)]),
      customRecord('today', [local(2026, 3, 10, 20), local(2026, 3, 30, 9)]),
      withHistory(customRecord('later', [local(2026, 3, 1), local(2026, 3, 16), local(2026, 3, 20)])),
    ])
    render(wrap(<RevisionPage Frame={PlainFrame} />))
    await settle()
    expect(screen.getByTestId('subtitle')).toHaveTextContent('2 to revise now')
    const overdue = screen.getByRole('region', { name: 'Overdue' })
    expect(overdue).toHaveTextContent('Title late')
    expect(overdue).toHaveTextContent('3 days overdue')
    const today = screen.getByRole('region', { name: 'Due today' })
    expect(today).toHaveTextContent('Title today')
    expect(screen.getByRole('region', { name: 'Upcoming' })).toHaveTextContent('Due in 6 days· 1× revised')
    expect(screen.getByRole('region', { name: 'Revision activity' })).toHaveTextContent('1 in year')
    fireEvent.click(within(overdue).getByTitle('Mark as revised now'))
    await settle()
    expect(within(overdue).getByText('Nothing overdue — nice.')).toBeInTheDocument()
    fireEvent.click(within(today).getByTitle('Skip this revision'))
    await settle()
    expect(screen.getByRole('region', { name: 'Due today' })).toHaveTextContent('No revisions due today.')
    expect(screen.getByTestId('subtitle')).toHaveTextContent('')
    fireEvent.click(document.querySelector('[data-day="2026-03-10"]')!)
    const dialog = screen.getByRole('dialog', { name: 'Revised on' })
    expect(dialog).toHaveTextContent('Tuesday, March 10, 2026')
    expect(dialog).toHaveTextContent('2 revisions')
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByRole('dialog', { name: 'Revised on' })).toBeNull()
    fireEvent.change(screen.getByPlaceholderText('Filter…'), { target: { value: 'zzz' } })
    expect(screen.getByText('No tracked questions match “zzz”.')).toBeInTheDocument()
  })

  it('with reduced motion the blocks do not fade in', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: query === '(prefers-reduced-motion: reduce)',
      media: query,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    }))
    seed([customRecord('late', [local(2026, 3, 7, 9)])])
    render(wrap(<RevisionPage Frame={PlainFrame} />))
    await settle()
    const blocks = [...document.querySelectorAll<HTMLElement>('[data-fade]')]
    expect(blocks).toHaveLength(4)
    expect(blocks.every((b) => b.style.animation === '')).toBe(true)
  })
})
