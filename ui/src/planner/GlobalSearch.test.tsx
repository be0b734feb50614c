import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useLayoutEffect } from 'react'
import { act, fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router'
import { GlobalSearch, SEARCH_DEBOUNCE_MS } from './GlobalSearch'

const dbSearch = vi.fn()
vi.mock('@/core/lib/db', () => ({ dbSearch: (q: string) => dbSearch(q) }))

let location = ''
function Probe() {
  const l = useLocation()
  useLayoutEffect(() => {
    location = l.pathname + l.search
  })
  return null
}

function row(slug: string, section = 'dsa', frontmatter = '') {
  return { slug, section, title: slug.toUpperCase(), frontmatter, snippet: '' }
}

async function openBox() {
  render(
    <MemoryRouter initialEntries={['/calendar']}>
      <GlobalSearch width={200} placeholder="Search…" />
      <Probe />
    </MemoryRouter>,
  )
  fireEvent.click(screen.getByRole('button', { name: 'Open search' }))
  const input = screen.getByPlaceholderText('Search…') as HTMLInputElement
  fireEvent.focus(input)
  return input
}

async function type(input: HTMLInputElement, text: string) {
  fireEvent.change(input, { target: { value: text } })
}

async function settle() {
  await act(async () => {
    vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS)
  })
  await act(async () => undefined)
}

beforeEach(() => {
  vi.useFakeTimers()
  dbSearch.mockReset()
})
afterEach(() => vi.useRealTimers())

describe('GlobalSearch', () => {
  it('has no autocomplete or spell checking', async () => {
    const input = await openBox()
    expect(input).toHaveAttribute('autocomplete', 'off')
    expect(input).toHaveAttribute('spellcheck', 'false')
  })

  it('three quick keystrokes make one search, for the prefix terms of the last text', async () => {
    dbSearch.mockResolvedValue([])
    const input = await openBox()
    await type(input, 'g')
    await type(input, 'gr')
    await type(input, " it's  gra ")
    await settle()
    expect(dbSearch.mock.calls).toEqual([['"its"* "gra"*']])
  })

  it('a text of only quotes and spaces never calls the index', async () => {
    const input = await openBox()
    await type(input, ` " ' `)
    await settle()
    expect(dbSearch).not.toHaveBeenCalled()
    expect(screen.queryByRole('listbox')).toBeNull()
  })

  it('a slow answer that arrives after a newer one is dropped', async () => {
    let resolveFirst: (rows: unknown) => void = () => undefined
    dbSearch.mockImplementationOnce(() => new Promise((r) => (resolveFirst = r)))
    dbSearch.mockResolvedValueOnce([row('newer')])
    const input = await openBox()
    await type(input, 'old')
    await settle()
    await type(input, 'new')
    await settle()
    expect(screen.getByText('NEWER')).toBeInTheDocument()
    await act(async () => resolveFirst([row('older')]))
    expect(screen.queryByText('OLDER')).toBeNull()
    expect(screen.getByText('NEWER')).toBeInTheDocument()
  })

  it('shows at most eight matches', async () => {
    dbSearch.mockResolvedValue(Array.from({ length: 40 }, (_, i) => row(`q${i}`)))
    const input = await openBox()
    await type(input, 'q')
    await settle()
    expect(screen.getAllByRole('option')).toHaveLength(8)
  })

  it.each([
    ['one match opens it', [row('only', 'cp')], [], '/cp-sheet/only'],
    ['several and none highlighted open the search page', [row('a'), row('b')], [], '/search?q=two%20sum'],
    [
      'Arrow Down twice then Up opens the first',
      [row('a', 'dsa-technical'), row('b')],
      ['ArrowDown', 'ArrowDown', 'ArrowUp'],
      '/section/dsa-technical/a',
    ],
    [
      'Arrow Down does not pass the last',
      [row('a'), row('b')],
      ['ArrowDown', 'ArrowDown', 'ArrowDown'],
      '/section/dsa/b',
    ],
  ])('Enter: %s', async (_name, rows, keys, target) => {
    dbSearch.mockResolvedValue(rows)
    const input = await openBox()
    await type(input, ' two sum ')
    await settle()
    for (const key of keys) fireEvent.keyDown(input, { key })
    fireEvent.keyDown(input, { key: 'Enter' })
    expect(location).toBe(target)
    // the box closed: collapsed back to its button
    expect(screen.getByRole('button', { name: 'Open search' })).toBeInTheDocument()
  })

  it('Enter on an empty text does nothing', async () => {
    const input = await openBox()
    fireEvent.keyDown(input, { key: 'Enter' })
    expect(location).toBe('/calendar')
  })

  it('a failed search shows no matches and the no-results line', async () => {
    dbSearch.mockRejectedValue('Command db_search not found')
    const input = await openBox()
    await type(input, 'heap')
    await settle()
    expect(screen.getByRole('listbox')).toHaveTextContent('No results for "heap"')
  })

  it('a press elsewhere with a typed text keeps the field but hides the drop-down; focusing shows it again', async () => {
    dbSearch.mockResolvedValue([row('a')])
    const input = await openBox()
    await type(input, 'a')
    await settle()
    expect(screen.getByRole('listbox')).toBeInTheDocument()
    fireEvent.mouseDown(document.body)
    expect(screen.queryByRole('listbox')).toBeNull()
    expect(screen.getByPlaceholderText('Search…')).toHaveValue('a')
    fireEvent.focus(input)
    expect(screen.getByRole('listbox')).toBeInTheDocument()
  })

  it('a press elsewhere with an empty text collapses the box', async () => {
    await openBox()
    fireEvent.mouseDown(document.body)
    expect(screen.getByRole('button', { name: 'Open search' })).toBeInTheDocument()
  })

  it('pressing the mouse on a match opens it', async () => {
    dbSearch.mockResolvedValue([row('a'), row('b', 'cs')])
    const input = await openBox()
    await type(input, 'x')
    await settle()
    fireEvent.mouseDown(screen.getByText('B'))
    expect(location).toBe('/section/cs/b')
  })
})
