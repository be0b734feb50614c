import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { NoteEntry } from './commands'
import { buildTree } from './explorerModel'
import { HOVER_EXPAND_MS, NotesExplorer, type NotesExplorerProps } from './NotesExplorer'

const entry = (path: string, dir = false): NoteEntry => ({
  path,
  name: path.split('/').pop()!,
  dir,
  size: 0,
  modified: 0,
  created: 0,
})
const tree = buildTree(
  [entry('algo', true), entry('algo/graphs', true), entry('algo/sort.md'), entry('todo.md'), entry('plan.md')],
  'name',
)

let props: NotesExplorerProps
let under: Element | null // what the pointer is over

function mount(expanded: string[] = ['algo'], extra: Partial<NotesExplorerProps> = {}) {
  props = {
    tree,
    loading: false,
    active: null,
    dirty: new Set(),
    favorites: [],
    pinned: [],
    recent: [],
    expanded,
    sort: 'name',
    query: '',
    searching: false,
    hits: [],
    onOpen: vi.fn(),
    onToggleExpanded: vi.fn(),
    onNewNote: vi.fn(),
    onNewFolder: vi.fn(),
    onNewCanvas: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onDuplicate: vi.fn(),
    onMove: vi.fn(),
    onToggleFavorite: vi.fn(),
    onTogglePin: vi.fn(),
    onSort: vi.fn(),
    onQuery: vi.fn(),
    onOpenHit: vi.fn(),
    ...extra,
  }
  return render(<NotesExplorer {...props} />)
}

// The list is 400 px high, from y = 100 to y = 500, scrolled to 200 px.
function scrollableList() {
  const list = screen.getByTestId('notes-list')
  list.getBoundingClientRect = () =>
    ({ top: 100, bottom: 500, left: 0, right: 260, height: 400, width: 260 }) as DOMRect
  let top = 200
  Object.defineProperty(list, 'scrollTop', { get: () => top, set: (v: number) => (top = v), configurable: true })
  return list
}

const rowOf = (path: string) => document.querySelector(`[data-row-path="${path}"]`)!
const at = (x: number, y: number) => ({ clientX: x, clientY: y, button: 0 })
function press(path: string, y = 300) {
  fireEvent.pointerDown(rowOf(path), at(50, y))
}
function moveOver(target: Element | null, y = 300) {
  under = target
  fireEvent.pointerMove(window, at(50, y))
}

beforeEach(() => {
  vi.useFakeTimers()
  under = null
  document.elementFromPoint = () => under
})
afterEach(() => vi.useRealTimers())

describe('dragging in the explorer', () => {
  it.each([
    ['10 px below the top edge', 110, 192],
    ['27 px below the top edge', 127, 192],
    ['28 px below the top edge', 128, 200],
    ['in the middle', 300, 200],
    ['27 px above the bottom edge', 473, 208],
    ['28 px above the bottom edge', 472, 200],
  ])('a drag %s (y %i) leaves the list scrolled to %i', (_, y, scrolled) => {
    mount()
    const list = scrollableList()
    press('todo.md', 300)
    moveOver(list, 310) // starts the drag away from both edges
    expect(list.scrollTop).toBe(200)
    moveOver(list, y)
    expect(list.scrollTop).toBe(scrolled)
  })

  it('starts only after 4 px, and the click after the drop does not open the note', () => {
    mount()
    press('todo.md', 300)
    moveOver(rowOf('algo'), 303)
    expect(screen.queryByTestId('drag-ghost')).toBeNull()
    moveOver(rowOf('algo'), 304)
    expect(screen.getByTestId('drag-ghost').textContent).toBe('todo')
    fireEvent.pointerUp(window, at(50, 304))
    fireEvent.click(rowOf('algo'))
    expect(props.onMove).toHaveBeenCalledWith('todo.md', 'algo')
    expect(props.onToggleExpanded).not.toHaveBeenCalled()
  })

  it.each([
    ['a note onto a note in another folder', 'todo.md', 'algo/sort.md', ['todo.md', 'algo']],
    ['a note onto the empty list', 'algo/sort.md', 'list', ['algo/sort.md', '']],
    ['a note onto its own folder', 'algo/sort.md', 'algo', null],
    ['a folder into its own sub-folder', 'algo', 'algo/graphs', null],
    ['a note outside the list', 'todo.md', 'outside', null],
  ])('dropping %s', (_, from, onto, moved) => {
    mount()
    const target = onto === 'list' ? screen.getByTestId('notes-list') : onto === 'outside' ? document.body : rowOf(onto)
    press(from)
    moveOver(target, 320)
    expect(screen.getByTestId('drag-ghost').hasAttribute('data-invalid')).toBe(moved === null)
    fireEvent.pointerUp(window, at(50, 320))
    if (moved) expect(props.onMove).toHaveBeenCalledWith(...moved)
    else expect(props.onMove).not.toHaveBeenCalled()
  })

  it('opens a collapsed folder held under the pointer for 600 ms; moving on restarts the wait', () => {
    mount([])
    press('todo.md')
    moveOver(rowOf('algo'), 320)
    act(() => vi.advanceTimersByTime(HOVER_EXPAND_MS - 100))
    moveOver(rowOf('plan.md'), 330)
    moveOver(rowOf('algo'), 340)
    act(() => vi.advanceTimersByTime(HOVER_EXPAND_MS - 1))
    expect(props.onToggleExpanded).not.toHaveBeenCalled()
    act(() => vi.advanceTimersByTime(1))
    expect(props.onToggleExpanded).toHaveBeenCalledWith('algo')
  })

  it('Escape ends the drag without moving', () => {
    mount()
    press('todo.md')
    moveOver(rowOf('algo'), 320)
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByTestId('drag-ghost')).toBeNull()
    fireEvent.pointerUp(window, at(50, 320))
    expect(props.onMove).not.toHaveBeenCalled()
    expect(document.body.style.cursor).toBe('')
  })
})

describe('the shortcut sections', () => {
  it('"Recently opened" starts closed and shows that it opens', () => {
    mount(['algo'], { recent: ['plan.md', 'todo.md'] })
    const header = screen.getByRole('button', { name: 'Recently opened' })
    const chevron = header.querySelector('svg')
    expect(header.getAttribute('aria-expanded')).toBe('false')
    expect(chevron).not.toBeNull()
    expect(chevron!.classList.contains('rotate-90')).toBe(false)
    expect(screen.getAllByText('plan')).toHaveLength(1) // only the tree's row
    fireEvent.click(header)
    expect(header.getAttribute('aria-expanded')).toBe('true')
    expect(chevron!.classList.contains('rotate-90')).toBe(true)
    expect(screen.getAllByText('plan')).toHaveLength(2)
  })
})

describe('a long tree', () => {
  // a folder with one note, then 500 notes: 502 rows, more than are drawn at once
  const notes = Array.from({ length: 500 }, (_, i) => entry(`n${String(i).padStart(3, '0')}.md`))
  const long = buildTree([entry('box', true), entry('box/inner.md'), ...notes], 'name')
  let scrolledTo: Element[]
  const scrollIntoView = Element.prototype.scrollIntoView
  beforeEach(() => {
    scrolledTo = []
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolledTo.push(this)
    }
  })
  afterEach(() => {
    Element.prototype.scrollIntoView = scrollIntoView
  })
  const drawn = (path: string) =>
    document.querySelector(`[role="tree"][aria-label="All notes"] [data-row-path="${path}"]`)
  const key = (k: string) => fireEvent.keyDown(document.activeElement!, { key: k })

  it('draws a window of its rows, each telling its place in the whole', () => {
    mount(['box'], { tree: long })
    const rows = within(screen.getByRole('tree', { name: 'All notes' })).getAllByRole('treeitem')
    expect(rows.length).toBeLessThan(100)
    expect(drawn('n499.md')).toBeNull()
    expect(rows[0]).toHaveAttribute('aria-setsize', '501')
    expect(rows[1]).toHaveAttribute('aria-level', '2')
    expect(rows[1]).toHaveAttribute('aria-posinset', '1')
    expect(rows[2]).toHaveAttribute('aria-posinset', '2')
  })

  it('moves the keyboard focus to rows outside the window, drawing them', () => {
    mount(['box'], { tree: long })
    const rows = within(screen.getByRole('tree', { name: 'All notes' })).getAllByRole('treeitem')
    const last = rows[rows.length - 1] as HTMLElement
    const next = `n${String(rows.length - 2).padStart(3, '0')}.md` // the first row not drawn
    expect(drawn(next)).toBeNull()
    act(() => last.focus())
    key('ArrowDown')
    expect(document.activeElement).toBe(drawn(next))
    key('End')
    expect(document.activeElement).toBe(drawn('n499.md'))
    expect(drawn('n499.md')).toHaveAttribute('aria-posinset', '501')
    expect(drawn('n499.md')).toHaveAttribute('tabindex', '0')
    key('ArrowUp')
    expect(document.activeElement).toBe(drawn('n498.md'))
    expect(drawn('n499.md')).toBeNull() // no longer kept
    key('Home')
    expect(document.activeElement).toBe(drawn('box'))
    key('ArrowLeft')
    expect(props.onToggleExpanded).toHaveBeenCalledWith('box')
    key('ArrowDown')
    key('Enter')
    expect(props.onOpen).toHaveBeenCalledWith('box/inner.md')
  })

  it('draws the active note wherever it is and brings it into view', () => {
    const view = mount(['box'], { tree: long, active: 'n300.md' })
    expect(drawn('n300.md')).toHaveAttribute('aria-selected', 'true')
    expect(scrolledTo).toEqual([drawn('n300.md')])
    view.rerender(<NotesExplorer {...props} active="n450.md" />)
    expect(drawn('n300.md')).toBeNull()
    expect(scrolledTo).toEqual([expect.anything(), drawn('n450.md')])
  })

  it('keeps a note being renamed while the list scrolls away from it', () => {
    mount(['box'], { tree: long })
    fireEvent.contextMenu(drawn('n010.md')!)
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }))
    const input = screen.getByLabelText('New name') as HTMLInputElement
    expect(input.value).toBe('n010')
    // the tree's top 4,800 px above the view: rows near n200 come into the window
    const treeEl = screen.getByRole('tree', { name: 'All notes' })
    treeEl.getBoundingClientRect = () => ({ top: -4800, bottom: 7248, height: 12048 }) as DOMRect
    fireEvent.scroll(window)
    act(() => vi.advanceTimersByTime(50))
    expect(drawn('n200.md')).not.toBeNull()
    expect(screen.getByLabelText('New name')).toBe(input)
    fireEvent.change(input, { target: { value: 'renamed' } })
    fireEvent.keyDown(input, { key: 'Enter' })
    expect(props.onRename).toHaveBeenCalledWith(expect.objectContaining({ path: 'n010.md' }), 'renamed')
  })
})
