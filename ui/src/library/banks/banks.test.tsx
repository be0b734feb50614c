import { act, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import type { ReactNode } from 'react'
import { MemoryRouter, Route, Routes } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider } from '@/core/frameParts'
import { SessionProvider } from '@/core/session'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import { bridge } from '@/test/bridge'
import { plainFrameParts } from '@/test/plainFrame'
import { companyColor } from './companyColor'
import SectionPage from './SectionPage'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const user = { uid: 'u1', getIdToken: async () => 'tok' }

function Providers({ children, path }: { children: ReactNode; path: string }) {
  return (
    <MemoryRouter initialEntries={[path]}>
      <FramePartsProvider parts={plainFrameParts}>
        <SessionProvider user={user}>{children}</SessionProvider>
      </FramePartsProvider>
    </MemoryRouter>
  )
}

const open = (path: string) =>
  render(
    <Providers path={path}>
      <Routes>
        <Route path="/section/:section" element={<SectionPage />} />
        <Route path="/section/:section/:slug" element={<p>question page</p>} />
      </Routes>
    </Providers>,
  )

const row = (slug: string, meta: Record<string, string>) => ({
  slug,
  frontmatter:
    '---\n' +
    Object.entries(meta)
      .map(([k, v]) => `${k}: ${v}`)
      .join('\n') +
    '\n---',
})

let banks: Record<string, ReturnType<typeof row>[]>
const favorites = new Map<string, string>()

beforeEach(() => {
  bridge.reset()
  favorites.clear()
  banks = {
    dsa: [
      row('two-sum', { title: 'Two Sum', difficulty: 'Easy', topic: 'Arrays', companies: '[Amazon, Google, Meta]' }),
      row('lru', { title: 'LRU Cache', difficulty: 'Hard', topic: 'Design', tags: '[cache]' }),
      row('graph', { title: 'Clone Graph', difficulty: 'Medium', topic: 'Graphs', companies: 'Google' }),
    ],
    cs: [row('b1', { topic: 'B' }), row('a1', { topic: 'A' }), row('a2', { topic: 'A' })],
    'sql-practice': [row('select-1', { title: 'Select all' })],
  }
  bridge.on('db_list_section', ({ section }) => banks[section as string] ?? [])
  bridge.on('db_list_progress', ({ section }) => (section === 'dsa' ? { 'two-sum': 'solved', lru: 'attempted' } : {}))
  bridge.on('db_get_meta', ({ key }) => favorites.get(key as string) ?? null)
  bridge.on('db_set_meta', ({ key, value }) => {
    favorites.set(key as string, value as string)
    return null
  })
})
afterEach(() => vi.useRealTimers())

const titles = () =>
  within(screen.getByRole('rowgroup'))
    .getAllByRole('row')
    .map((r) => r.querySelector('.font-medium')!.textContent)

describe('SectionPage', () => {
  it('lists the bank with its title, summary and statuses', async () => {
    open('/section/dsa')
    expect(screen.getByRole('heading', { name: 'Company Interview Archive' })).toBeInTheDocument()
    await waitFor(() => expect(titles()).toEqual(['Two Sum', 'LRU Cache', 'Clone Graph']))
    expect(screen.getByText('1 / 3')).toBeInTheDocument()
    expect(screen.getAllByLabelText('Solved')).toHaveLength(1)
    expect(screen.getAllByLabelText('Attempted')).toHaveLength(1)
    expect(screen.getByTitle('Meta')).toHaveTextContent('+1')
    expect(screen.getByTestId('bank-count')).toHaveTextContent('3 of 3')
  })

  it('filters by search text, difficulty and company, and Clear restores them', async () => {
    const u = userEvent.setup()
    open('/section/dsa')
    await screen.findByText('Two Sum')
    await u.type(screen.getByPlaceholderText('Search by title, topic, company or tag…'), 'CACHE')
    await waitFor(() => expect(titles()).toEqual(['LRU Cache']))
    await u.click(screen.getByRole('button', { name: 'Clear' }))
    await u.selectOptions(screen.getByLabelText('Company'), 'Google')
    expect(titles()).toEqual(['Two Sum', 'Clone Graph'])
    await u.click(screen.getByRole('button', { name: 'Hard' }))
    expect(screen.getByText('No questions match these filters.')).toBeInTheDocument()
    await u.click(screen.getByRole('button', { name: 'Clear filters' }))
    expect(titles()).toHaveLength(3)
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull()
  })

  it('a favourite is stored whole and filters the list, without following the row link', async () => {
    const u = userEvent.setup()
    open('/section/dsa')
    await screen.findByText('Clone Graph')
    await u.click(screen.getAllByRole('button', { name: 'Favourite' })[2])
    expect(screen.queryByText('question page')).toBeNull()
    await waitFor(() => expect(favorites.get('bankfav:u1:dsa')).toBe('{"graph":true}'))
    await u.click(screen.getByRole('button', { name: /Favourites \(1\)/ }))
    expect(titles()).toEqual(['Clone Graph'])
    await u.click(screen.getByText('Clone Graph'))
    expect(screen.getByText('question page')).toBeInTheDocument()
  })

  it('shows the cs bank as sorted topic tabs then SQL, and Clear keeps the tab topic', async () => {
    const u = userEvent.setup()
    open('/section/cs')
    const tabs = await screen.findAllByRole('tab')
    expect(tabs.map((t) => t.textContent)).toEqual(['A', 'B', 'SQL'])
    await waitFor(() => expect(titles()).toEqual(['a1', 'a2']))
    expect(screen.queryByLabelText('Topic')).toBeNull()
    await u.click(screen.getByRole('button', { name: 'Easy' }))
    await u.click(screen.getByRole('button', { name: 'Clear' }))
    expect(titles()).toEqual(['a1', 'a2'])
    await u.click(screen.getByRole('tab', { name: 'SQL' }))
    await waitFor(() => expect(titles()).toEqual(['Select all']))
    expect(bridge.calls('db_list_progress')).toContainEqual({ uid: 'u1', section: 'sql-practice' })
  })

  it('an empty bank offers the download, and new content appears without a reload', async () => {
    banks.dsa = []
    open('/section/dsa')
    expect(
      await screen.findByText(
        "No questions here yet — content downloads automatically in the background when you're online.",
      ),
    ).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Download content' })).toBeInTheDocument()
    banks.dsa = [row('new-one', { title: 'New One' })]
    act(() => void window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT, { detail: null })))
    expect(await screen.findByText('New One')).toBeInTheDocument()
  })

  it('a failed load shows its error text', async () => {
    bridge.on('db_list_section', () => {
      throw 'database disk image is malformed'
    })
    open('/section/dsa')
    expect(await screen.findByRole('alert')).toHaveTextContent('database disk image is malformed')
  })

  it.each([
    [150, 150],
    [151, 'windowed'],
  ])('%i matching rows draw %s', async (n, drawn) => {
    banks.dsa = Array.from({ length: n }, (_, i) => row(`q${String(i).padStart(3, '0')}`, {}))
    open('/section/dsa')
    await screen.findByText('q000')
    const count = within(screen.getByRole('rowgroup')).getAllByRole('row').length
    if (drawn === 'windowed') expect(count).toBeLessThan(100)
    else expect(count).toBe(drawn)
  })
})

describe('companyColor', () => {
  it.each([
    ['Media.net', '#0EA5E9'],
    ['D. E. Shaw', '#0F766E'],
    ['  Morgan   Stanley ', '#002B51'],
    ['GOOGLE', '#4285F4'],
  ])('%s', (name, color) => expect(companyColor(name)).toBe(color))

  it('an unknown company always gets the same hue', () => {
    expect(companyColor('Acme Widgets')).toMatch(/^hsl\(\d+ 62% 48%\)$/)
    expect(companyColor('acme  widgets')).toBe(companyColor('Acme Widgets'))
  })
})
