import { useLayoutEffect } from 'react'
import { render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { MemoryRouter, Route, Routes, useLocation } from 'react-router'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider } from '@/core/frameParts'
import { bridge } from '@/test/bridge'
import { plainFrameParts } from '@/test/plainFrame'
import { SearchPage, snippetParts } from './SearchPage'
import { SEARCH_QUERY_UNREADABLE } from '@/content'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

let location = ''
function Where() {
  const { pathname, search } = useLocation()
  useLayoutEffect(() => {
    location = pathname + search
  })
  return null
}

// the header box's own rules, as the route table hands them to the page
const searchTarget = ({ section, slug }: { section: string; slug: string }) =>
  section === 'cp' ? `/cp-sheet/${slug}` : `/section/${section}/${slug}`
const sectionBadge = (section: string) => ({ label: section.toUpperCase(), color: '#000', background: '#eee' })

const open = (path: string) =>
  render(
    <MemoryRouter initialEntries={[path]}>
      <FramePartsProvider parts={plainFrameParts}>
        <Routes>
          <Route path="/search" element={<SearchPage searchTarget={searchTarget} sectionBadge={sectionBadge} />} />
          <Route path="*" element={<p>opened</p>} />
        </Routes>
      </FramePartsProvider>
      <Where />
    </MemoryRouter>,
  )

const hit = (section: string, slug: string, snippet: string) => ({
  slug,
  section,
  title: slug,
  frontmatter: '',
  snippet,
})

beforeEach(() => bridge.reset())

describe('snippetParts', () => {
  it.each([
    [
      'a <mark>b</mark> c',
      [
        { text: 'a ', marked: false },
        { text: 'b', marked: true },
        { text: ' c', marked: false },
      ],
    ],
    ['<img src=x onerror=alert(1)>', [{ text: '<img src=x onerror=alert(1)>', marked: false }]],
    [
      '…<mark>x',
      [
        { text: '…', marked: false },
        { text: 'x', marked: true },
      ],
    ],
  ])('%s', (snippet, parts) => expect(snippetParts(snippet)).toEqual(parts))
})

describe('SearchPage', () => {
  it('starts with q in the field and does not search on arrival, inside the frame', () => {
    open('/search?q=two%20sum')
    expect(screen.getByRole('heading', { level: 1, name: 'Search' })).toBeInTheDocument()
    expect(screen.getByPlaceholderText('Full-text search across synced content...')).toHaveValue('two sum')
    expect(screen.getByPlaceholderText('Full-text search across synced content...')).toHaveFocus()
    expect(bridge.invoke).not.toHaveBeenCalled()
    expect(screen.getByRole('link', { name: 'Home' })).toHaveAttribute('href', '/')
  })

  it('sends the text as typed, lists every row with marks as text and replaces the address', async () => {
    const rows = [
      hit('dsa', 'two-sum', 'find <mark>two</mark> numbers <img src=x onerror="alert(1)">'),
      hit('cp', '1520A', 'a <mark>two</mark>'),
      ...Array.from({ length: 38 }, (_, i) => hit('cs', `q${i}`, 'x')),
    ]
    bridge.on('db_search', () => rows)
    const u = userEvent.setup()
    open('/search')
    await u.type(screen.getByRole('textbox'), 'two OR "sum')
    await u.click(screen.getByRole('button', { name: 'Search' }))
    expect(bridge.calls('db_search')).toEqual([{ query: 'two OR "sum' }])
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(40))
    expect(location).toBe('/search?q=two%20OR%20%22sum')
    expect(document.querySelectorAll('mark')).toHaveLength(2)
    expect(document.querySelector('img')).toBeNull()
    expect(screen.getByText(/numbers <img src=x onerror="alert\(1\)">/)).toBeInTheDocument()
    expect(screen.getByText('cp/1520A').closest('a')).toHaveAttribute('href', '/cp-sheet/1520A')
    expect(screen.getByText('dsa/two-sum').closest('a')).toHaveAttribute('href', '/section/dsa/two-sum')
  })

  it.each([
    ['sum(', 'fts5: syntax error near ""', SEARCH_QUERY_UNREADABLE],
    ['"two', 'unterminated string', SEARCH_QUERY_UNREADABLE],
    ['topic:x', 'no such column: topic', SEARCH_QUERY_UNREADABLE],
    ['two', 'database is locked', 'database is locked'],
  ])('answers %j failing with %j by %j, and a blank text searches nothing', async (query, error, shown) => {
    bridge.on('db_search', () => {
      throw error
    })
    const u = userEvent.setup()
    open('/search')
    await u.type(screen.getByRole('textbox'), '   {Enter}')
    expect(bridge.invoke).not.toHaveBeenCalled()
    await u.clear(screen.getByRole('textbox'))
    await u.type(screen.getByRole('textbox'), `${query}{Enter}`)
    expect(bridge.calls('db_search')).toEqual([{ query }])
    expect(await screen.findByRole('alert')).toHaveTextContent(shown)
  })

  it.each([
    ["the hit's own title", { title: 'Two Sum', frontmatter: '' }, 'Two Sum'],
    [
      "the front matter's title when the hit names only the slug",
      { title: 'two-sum', frontmatter: '---\ntitle: Two Sum\n---' },
      'Two Sum',
    ],
    ['the slug in words without either', { title: 'two-sum', frontmatter: '' }, 'Two sum'],
    ['the slug in words when the hit has no title field', {}, 'Two sum'],
  ])('titles a result with %s', async (_name, fields, title) => {
    bridge.on('db_search', () => [{ ...hit('dsa', 'two-sum', 'find <mark>two</mark>'), ...fields }])
    const u = userEvent.setup()
    open('/search')
    await u.type(screen.getByRole('textbox'), 'two{Enter}')
    const link = (await screen.findByText('dsa/two-sum')).closest('a')!
    expect(link.firstElementChild).toHaveTextContent(title)
  })
})
