import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'
import { serveNotesFolder } from '@/test/notesFolder'
import { bareFrameParts } from '@/test/plainFrame'
import { FramePartsProvider } from '@/core/frameParts'
import { ThemeProvider } from '@/core/ThemeContext'
import NotesPage from './NotesPage'
import { AUTOSAVE_MS } from './openDocs'
import { OutsideLinksProvider } from './outsideLinks'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

// A preview that fails to render for a note holding "BOOM", as a broken diagram or table would.
vi.mock('./NotePreview', async (importOriginal) => {
  const real = await importOriginal<typeof import('./NotePreview')>()
  const { forwardRef, createElement } = await import('react')
  const Failing = forwardRef<unknown, Parameters<typeof real.NotePreview>[0]>(function Failing(props, ref) {
    if (props.text.includes('BOOM')) throw new Error('diagram exploded')
    return createElement(real.NotePreview, { ...props, ref } as never)
  })
  return { ...real, NotePreview: Failing }
})

let files: Map<string, string>
let failWrites: Set<string>

beforeEach(() => {
  vi.useFakeTimers()
  files = new Map()
  failWrites = new Set()
  serveNotesFolder(files, failWrites)
  bridge.on('un_rename', ({ from, to }) => {
    for (const [p, t] of [...files]) {
      if (p === from || p.startsWith(`${from}/`)) {
        files.delete(p)
        files.set((to as string) + p.slice((from as string).length), t)
      }
    }
    return null
  })
  bridge.on('un_delete', ({ path }) => {
    for (const p of [...files.keys()]) if (p === path || p.startsWith(`${path}/`)) files.delete(p)
    return null
  })
  links.openWindow.mockReset()
  links.openInBrowser.mockReset()
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms))

const links = { openWindow: vi.fn(), openInBrowser: vi.fn() }

async function start() {
  const view = render(
    <ThemeProvider>
      <FramePartsProvider parts={bareFrameParts}>
        <OutsideLinksProvider links={links}>
          <NotesPage />
        </OutsideLinksProvider>
      </FramePartsProvider>
    </ThemeProvider>,
  )
  await settle(100)
  return view
}

async function openNote(name: string) {
  fireEvent.click(within(screen.getByTestId('notes-explorer')).getByText(name))
  await settle(100)
}

async function tick(index = 0) {
  const box = screen.getByTestId('note-preview').querySelectorAll('input[type=checkbox]')[index] as HTMLInputElement
  fireEvent.click(box)
  await settle(0)
}

const writesTo = (path: string) => bridge.calls('un_write').filter((c) => c.path === path)

describe('NotesPage', () => {
  it('gives an empty folder the welcome note and opens it', async () => {
    await start()
    expect(files.get('Welcome to Notes.md')).toContain('# Welcome to Notes :rocket:')
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Welcome to Notes 🚀')
  })

  it('asks for the folder while the stored preferences load, and shows it once they are in', async () => {
    files.set('a.md', 'a')
    const stored = deferred<null>()
    bridge.on('db_get_meta', () => stored.promise)
    await start()
    expect(bridge.calls('un_list')).toHaveLength(1)
    expect(screen.getByText('Loading your notes…')).toBeTruthy()
    await act(async () => stored.resolve(null))
    await settle(100)
    expect(screen.queryByText('Loading your notes…')).toBeNull()
    expect(within(screen.getByTestId('notes-explorer')).getByText('a')).toBeTruthy()
    expect(bridge.calls('un_list')).toHaveLength(1)
  })

  it.each([
    ['an edit in b', () => tick()],
    ['Ctrl+S in b', () => act(() => void fireEvent.keyDown(window, { key: 's', ctrlKey: true }))],
  ])('an edit of a reaches the disk on its own delay after %s', async (_, then) => {
    files.set('a.md', '- [ ] a')
    files.set('b.md', '- [ ] b')
    await start()
    await openNote('a')
    await tick()
    await settle(AUTOSAVE_MS / 3)
    await openNote('b')
    await then()
    await settle(AUTOSAVE_MS)
    expect(files.get('a.md')).toBe('- [x] a')
    expect(screen.queryAllByTitle('Unsaved changes')).toHaveLength(0)
    expect(screen.getByTestId('save-status').textContent).toBe('Saved')
  })

  it('says "Unsaved" while another open note is dirty, though the active one was just saved', async () => {
    files.set('a.md', '- [ ] a')
    files.set('b.md', '- [ ] b')
    failWrites.add('a.md')
    await start()
    await openNote('a')
    await tick()
    await openNote('b')
    await tick()
    await settle(AUTOSAVE_MS)
    expect(files.get('b.md')).toBe('- [x] b')
    expect(screen.getAllByTitle('Unsaved changes')).toHaveLength(1)
    expect(screen.getByTestId('save-status').textContent).toBe('Unsaved')
  })

  it('snapshots the first save after opening, not a second within 180 s, and always on Ctrl+S', async () => {
    files.set('a.md', '- [ ] a\n- [ ] b')
    await start()
    await openNote('a')
    await tick(0)
    await settle(AUTOSAVE_MS)
    await tick(1)
    await settle(AUTOSAVE_MS)
    expect(bridge.calls('un_snapshot')).toHaveLength(1)
    fireEvent.keyDown(window, { key: 's', ctrlKey: true })
    await settle(0)
    expect(bridge.calls('un_snapshot')).toHaveLength(2)
  })

  it('closing a tab whose write fails keeps the tab, dirty, and says why', async () => {
    files.set('a.md', '- [ ] a')
    await start()
    await openNote('a')
    await tick()
    failWrites.add('a.md')
    fireEvent.click(screen.getByTitle('Close tab'))
    await settle(0)
    expect(screen.getByRole('tab')).toBeInTheDocument()
    expect(screen.getByRole('alert').textContent).toContain('Could not save: No space left on device (os error 28)')
    await settle(AUTOSAVE_MS * 2)
    expect(files.get('a.md')).toBe('- [ ] a')
  })

  it('a focused tab opens with Enter and closes with Delete', async () => {
    files.set('a.md', '# Ay')
    files.set('b.md', '# Bee')
    await start()
    await openNote('a')
    await openNote('b')
    const tab = (name: string) => screen.getAllByRole('tab').find((t) => t.textContent?.includes(name))!
    fireEvent.keyDown(tab('a'), { key: 'Enter' })
    await settle(100)
    expect(tab('a')).toHaveAttribute('aria-selected', 'true')
    fireEvent.keyDown(tab('b'), { key: 'Delete' })
    await settle(0)
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['a'])
  })

  async function renameTo(row: string, name: string) {
    fireEvent.contextMenu(within(screen.getByTestId('notes-explorer')).getAllByText(row)[0])
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }))
    const input = screen.getByLabelText('New name')
    fireEvent.change(input, { target: { value: name } })
    fireEvent.keyDown(input, { key: 'Enter' })
    fireEvent.blur(input)
    await settle(0)
  }

  it('a rename 1 s after an edit saves under the old path first and never writes it again', async () => {
    files.set('a.md', '- [ ] a')
    await start()
    await openNote('a')
    await tick()
    await settle(1000)
    await renameTo('a', 'moved')
    await settle(3000)
    expect([...files.keys()]).toEqual(['moved.md'])
    expect(files.get('moved.md')).toBe('- [x] a')
    const last = bridge.invoke.mock.calls.findLastIndex((c) => c[0] === 'un_rename')
    expect(bridge.invoke.mock.calls.slice(last).some((c) => (c[1] as { path?: string })?.path === 'a.md')).toBe(false)
  })

  it.each([
    ['notes.txt', 'plan.txt', 'plan.txt'],
    ['a.md', 'b: c', 'b c.md'],
    ['x.canvas', 'board', 'board.canvas'],
  ])('renaming %s to %j gives %s', async (from, typed, to) => {
    files.set(from, '{}')
    await start()
    const shown = from.endsWith('.txt') ? from : from.replace(/\.(md|canvas)$/, '')
    await renameTo(shown, typed)
    expect(files.has(to)).toBe(true)
  })

  it('a note deleted with a pending save stays deleted', async () => {
    files.set('a.md', '- [ ] a')
    files.set('b.md', 'b')
    await start()
    await openNote('a')
    await tick()
    fireEvent.contextMenu(within(screen.getByTestId('notes-explorer')).getAllByText('a')[0])
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete a.md' }))
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }))
    await settle(3000)
    expect(files.has('a.md')).toBe(false)
    expect(bridge.calls('un_sidecar_write').filter((c) => c.path === 'a.md')).toHaveLength(0)
  })

  it('a note deleted while its write is under way stays deleted, and a close writes after that write', async () => {
    files.set('a.md', '- [ ] a')
    files.set('b.md', '- [ ] b\n- [ ] c')
    // the disk answers writes when the test says so, as a busy pool of workers would
    const held: (() => void)[] = []
    bridge.on(
      'un_write',
      ({ path, content }) =>
        new Promise((resolve) =>
          held.push(() => {
            files.set(path as string, content as string)
            resolve({ modified: 2, size: 1 })
          }),
        ),
    )
    await start()
    await openNote('b')
    await tick(0)
    await settle(AUTOSAVE_MS)
    await tick(1)
    fireEvent.click(screen.getAllByTitle('Close tab')[0])
    await settle(0)
    expect(writesTo('b.md')).toHaveLength(1)
    held.shift()!()
    await settle(0)
    expect(writesTo('b.md').map((c) => c.content)).toEqual(['- [x] b\n- [ ] c', '- [x] b\n- [x] c'])
    held.shift()!()
    await settle(0)
    expect(files.get('b.md')).toBe('- [x] b\n- [x] c')

    await openNote('a')
    await tick()
    await settle(AUTOSAVE_MS)
    fireEvent.contextMenu(within(screen.getByTestId('notes-explorer')).getAllByText('a')[0])
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete a.md' }))
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }))
    await settle(0)
    expect(bridge.calls('un_delete')).toHaveLength(0)
    held.shift()!()
    await settle(0)
    expect(bridge.calls('un_delete')).toHaveLength(1)
    expect(files.has('a.md')).toBe(false)
  })

  it('a preview that fails to render shows the boundary; the editor, tabs and other notes keep working', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    files.set('a.md', 'BOOM')
    files.set('b.md', '# Bee')
    localStorage.setItem('notes:prefs', JSON.stringify({ viewMode: 'split' }))
    await start()
    await openNote('a')
    expect(screen.getByRole('alert').textContent).toContain(
      'This view hit a snag rendering — your note itself is unaffected.',
    )
    expect(error).toHaveBeenCalledWith('[NotesErrorBoundary] caught:', expect.any(Error), expect.anything())
    expect(document.querySelector('.cm-editor')).not.toBeNull()
    await openNote('b')
    expect(screen.queryByText(/hit a snag/)).toBeNull()
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Bee')
    expect(screen.getAllByRole('tab')).toHaveLength(2)
    error.mockRestore()
  })

  // Each query "(max-width: Npx)" matches when the window is at most N px wide.
  const windowOf = (width: number) => (query: string) => {
    const max = Number(/max-width:\s*([\d.]+)px/.exec(query)?.[1] ?? Infinity)
    return { matches: width <= max, media: query, addEventListener() {}, removeEventListener() {} }
  }

  it.each([
    [1280, '16.5rem', true, '32vh'],
    [1099, '16.5rem', false, '32vh'],
    [759, '13rem', false, '32vh'],
    [699, '13rem', false, '30vh'],
  ])('a window %i px wide: explorer %s, rail shown %s, room below the note %s', async (width, explorer, rail, room) => {
    vi.stubGlobal('matchMedia', windowOf(width))
    files.set('a.md', '# A')
    await start()
    await openNote('a')
    const column = screen.getByTestId('notes-explorer-column')
    expect(column.style.width).toBe(explorer)
    expect(column.style.minWidth).toBe('12rem')
    expect(document.querySelector('.notes-rail') !== null).toBe(rail)
    const page = screen.getByTestId('note-preview').firstElementChild as HTMLElement
    expect(page.style.paddingBottom).toBe(room)
  })

  it.each([
    ['https://example.com/a', 'window'],
    ['mailto:me@example.com', 'browser'],
    ['tel:+441234', 'browser'],
    ['other.md', 'nothing'],
    ['file:///etc/passwd', 'nothing'],
    ['javascript:alert(1)', 'nothing'],
    ['#fn-1', 'scroll'],
  ])('a link to %s in a note goes to the %s, and Notes stays', async (href, where) => {
    files.set('a.md', `[go](${href})\n\nText.[^1]\n\n[^1]: The footnote.`)
    await start()
    await openNote('a')
    const preview = screen.getByTestId('note-preview')
    const scrollTo = vi.fn()
    preview.scrollTo = scrollTo
    const before = window.location.href
    const link = within(preview).getByText('go')
    expect(fireEvent.click(link)).toBe(false) // the web view never follows it itself
    await settle()
    expect(window.location.href).toBe(before)
    expect(links.openWindow.mock.calls).toEqual(where === 'window' ? [[href]] : [])
    expect(links.openInBrowser.mock.calls).toEqual(where === 'browser' ? [[href]] : [])
    expect(scrollTo).toHaveBeenCalledTimes(where === 'scroll' ? 1 : 0)
    expect(bridge.calls('un_read')).toHaveLength(1)
  })
})

describe('NotesPage keyboard', () => {
  const MODES = { preview: 'Preview only (Ctrl+Shift+P)', split: 'Split view (Ctrl+E cycles)', editor: 'Editor only' }
  const mode = () =>
    Object.entries(MODES).find(([, label]) => screen.getByLabelText(label).getAttribute('aria-pressed') === 'true')?.[0]
  const penPicked = () => screen.queryByLabelText('Pen (P)')?.getAttribute('aria-pressed') === 'true'
  const where = {
    page: () => document.body,
    editor: () => document.querySelector<HTMLElement>('.cm-content')!,
    search: () => screen.getByLabelText('Search all notes…'),
  }
  type Press = { key: string; ctrlKey?: boolean; shiftKey?: boolean }
  const press = (at: keyof typeof where, init: Press) => {
    const target = where[at]()
    if (at === 'page') (document.activeElement as HTMLElement | null)?.blur()
    else target.focus()
    fireEvent.keyDown(target, init)
  }

  async function startIn(viewMode: keyof typeof MODES) {
    files.set('a.md', '# A')
    localStorage.setItem('notes:prefs', JSON.stringify({ viewMode }))
    await start()
    await openNote('a')
  }

  it.each<[string, keyof typeof MODES, keyof typeof where, Press, string, boolean]>([
    ['Ctrl+E on the page cycles the view', 'split', 'page', { key: 'e', ctrlKey: true }, 'editor', false],
    ['Ctrl+Shift+E cycles it as well', 'preview', 'page', { key: 'E', ctrlKey: true, shiftKey: true }, 'split', false],
    ['the editor keeps Ctrl+E', 'split', 'editor', { key: 'e', ctrlKey: true }, 'split', false],
    [
      'Ctrl+Shift+P reaches the preview from the editor',
      'split',
      'editor',
      { key: 'P', ctrlKey: true, shiftKey: true },
      'preview',
      false,
    ],
    ['P picks the pen', 'preview', 'page', { key: 'p' }, 'preview', true],
    ['P in the search field is typed', 'preview', 'search', { key: 'p' }, 'preview', false],
    ['Shift+P picks nothing', 'preview', 'page', { key: 'P', shiftKey: true }, 'preview', false],
  ])('%s', async (_, start, at, init, after, pen) => {
    await startIn(start)
    press(at, init)
    await settle(0)
    expect(mode()).toBe(after)
    if (after !== 'editor') expect(penPicked()).toBe(pen)
  })

  it('Escape with Shift held puts the tool away, from the search field too', async () => {
    await startIn('preview')
    press('page', { key: 'p' })
    await settle(0)
    expect(penPicked()).toBe(true)
    press('search', { key: 'Escape', shiftKey: true })
    await settle(0)
    expect(penPicked()).toBe(false)
  })

  it('Ctrl+F finds the search field from the page, not from the editor', async () => {
    await startIn('split')
    press('editor', { key: 'f', ctrlKey: true })
    expect(document.activeElement).toBe(where.editor())
    press('page', { key: 'f', ctrlKey: true })
    expect(document.activeElement).toBe(where.search())
    press('search', { key: 'n', ctrlKey: true })
    await settle(100)
    expect(files.has('Untitled.md')).toBe(false)
  })

  it('Escape closes the export menu and the version history, with Shift held too', async () => {
    bridge.on('un_versions', () => [])
    await startIn('preview')
    fireEvent.click(screen.getByTitle('Export'))
    expect(screen.getByRole('menu')).toBeInTheDocument()
    press('page', { key: 'Escape', shiftKey: true })
    expect(screen.queryByRole('menu')).toBeNull()
    fireEvent.click(screen.getByLabelText('Version history'))
    await settle(0)
    expect(screen.getByRole('dialog', { name: 'Version history' })).toBeInTheDocument()
    press('page', { key: 'Escape', shiftKey: true })
    expect(screen.queryByRole('dialog', { name: 'Version history' })).toBeNull()
  })
})

describe('NotesPage with canvas boards', () => {
  it('stores a changed board as the re-read document, two-space JSON, after the autosave delay', async () => {
    files.set('old.canvas', '{"elements": [{"id": "b", "kind": "box", "x": 0, "y": 0, "w": 40, "h": 40}]}')
    await start()
    await openNote('old')
    fireEvent.click(screen.getByRole('button', { name: 'Insert a starter template' }))
    fireEvent.click(screen.getByRole('menuitem', { name: 'Kanban board' }))
    expect(screen.getByTestId('save-status').textContent).toBe('Unsaved')
    await settle(AUTOSAVE_MS)
    const text = files.get('old.canvas')!
    expect(text.startsWith('{\n  "version": 2,\n  "elements": [')).toBe(true)
    const doc = JSON.parse(text)
    expect(doc.elements).toHaveLength(7)
    expect(doc.elements[0]).toMatchObject({ id: 'b', kind: 'shape', shapeKind: 'rect' })
    expect(bridge.calls('un_snapshot')).toEqual([])
  })

  it('never writes a board it could not read, not after a pan, nor when the page is left', async () => {
    files.set('broken.canvas', 'not a board {')
    const view = await start()
    await openNote('broken')
    expect(screen.getByText(/^This canvas could not be read \(.+\); the file has not been changed\.$/)).toBeTruthy()
    expect(screen.queryByTestId('notes-canvas')).toBeNull()
    fireEvent.keyDown(window, { key: ' ' })
    fireEvent.pointerDown(screen.getByTestId('canvas-unreadable'), { clientX: 10, clientY: 10 })
    await settle(AUTOSAVE_MS * 2)
    view.unmount()
    await settle(0)
    expect(writesTo('broken.canvas')).toEqual([])
    expect(files.get('broken.canvas')).toBe('not a board {')
  })
})
