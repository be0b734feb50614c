import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import type { ReactNode } from 'react'
import { SessionProvider } from '@/core/session'
import { ThemeProvider } from '@/core/ThemeContext'
import { createAnchor, type Annotation } from '@/notes'
import { bridge } from '@/test/bridge'
import { fakePanels, type FakePanels } from '@/test/panels'
import { AnnotatedMarkdown } from './AnnotatedMarkdown'
import { CpProblemWorkspace, type CpProblemWorkspaceProps } from './CpProblemWorkspace'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
// the runner is tested on its own; here only what the workspace hands it matters
const runnerProps = vi.fn()
vi.mock('@/runner', async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  CodeRunner: (props: Record<string, unknown>) => {
    runnerProps(props)
    return <div data-testid="runner">runner</div>
  },
}))

const user = { uid: 'u1', getIdToken: async () => 'tok' }

function Frame({ children, signedIn = true }: { children: ReactNode; signedIn?: boolean }) {
  return (
    <ThemeProvider>
      <SessionProvider user={signedIn ? user : null}>{children}</SessionProvider>
    </ThemeProvider>
  )
}

const SOLUTION = 'Sort the array first.\n\nThen sweep with two pointers.'

function workspace(props: Partial<CpProblemWorkspaceProps> = {}, signedIn = true) {
  const base: CpProblemWorkspaceProps = {
    slug: 'two-ptr',
    title: 'Two Pointers',
    problemUrl: 'https://judge.test/contest/1/problem/A',
    embedLabel: 'cpsheet-embed-two-ptr',
    solution: SOLUTION,
    ...props,
  }
  return render(
    <Frame signedIn={signedIn}>
      <CpProblemWorkspace {...base} />
    </Frame>,
  )
}

const tabNames = () => screen.getAllByRole('tab').map((t) => t.textContent)
let panels: FakePanels

beforeEach(() => {
  bridge.reset()
  localStorage.clear()
  runnerProps.mockClear()
  panels = fakePanels(bridge)
  for (const cmd of ['db_put_annotation', 'db_delete_annotation', 'db_set_meta']) bridge.on(cmd, () => null)
  bridge.on('db_get_meta', () => null)
  bridge.on('db_annotations', () => ({ items: [], deleted: [] }))
})
afterEach(() => vi.restoreAllMocks())

describe('CpProblemWorkspace', () => {
  it.each([
    [
      'a contest (anonymous)',
      { anonymous: true },
      ['Problem', 'My Notes'],
      'Codeforces problem',
      { slug: 'two-ptr', section: 'cp', hiddenInSidecar: 0 },
    ],
    [
      'a sheet problem',
      {},
      ['Problem', 'Solution', 'My Notes'],
      'Codeforces — Two Pointers',
      { slug: 'two-ptr', section: 'cp', title: 'Two Pointers', hiddenInSidecar: 0 },
    ],
    [
      'a sheet problem without a solution',
      { solution: '  \n' },
      ['Problem', 'My Notes'],
      'Codeforces — Two Pointers',
      null,
    ],
  ])('%s: tabs, window title and the runner’s question', async (_name, props, tabs, windowTitle, question) => {
    workspace(props)
    expect(tabNames()).toEqual(tabs)
    fireEvent.click(screen.getByRole('button', { name: 'Problem panel & viewer settings' }))
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open in separate window' }))
    await waitFor(() => expect(bridge.calls('open_external_window').length).toBe(1))
    expect(bridge.calls('open_external_window')[0]).toEqual({
      label: 'cp-embed-ext-cpsheet-embed-two-ptr',
      url: 'https://judge.test/contest/1/problem/A',
      title: windowTitle,
    })
    if (question) expect(runnerProps.mock.lastCall?.[0].question).toEqual(question)
    expect(screen.queryByRole('menu')).toBeNull()
  })

  it('hides the loaded panel while the menu is open and shows it again without re-embedding', async () => {
    workspace()
    await waitFor(() => expect(bridge.listening('cf-panel-loaded')).toBe(1))
    await panels.loaded('cpsheet-embed-two-ptr', 'https://judge.test/x')
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(true))

    fireEvent.click(screen.getByRole('button', { name: 'Problem panel & viewer settings' }))
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(false))
    fireEvent.keyDown(document, { key: 'Escape' })
    expect(screen.queryByRole('menu')).toBeNull()
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(true))
    expect(bridge.calls('embed_webview').length).toBe(1)
    expect(bridge.calls('close_webview')).toEqual([])
  })

  it('hides the panel behind another tab and behind a page overlay', async () => {
    const view = workspace()
    await waitFor(() => expect(bridge.listening('cf-panel-loaded')).toBe(1))
    await panels.loaded('cpsheet-embed-two-ptr', 'https://judge.test/x')
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(true))
    fireEvent.click(screen.getByRole('tab', { name: 'My Notes' }))
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(false))
    fireEvent.click(screen.getByRole('tab', { name: 'Problem' }))
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(true))
    view.rerender(
      <Frame>
        <CpProblemWorkspace
          slug="two-ptr"
          problemUrl="https://judge.test/contest/1/problem/A"
          embedLabel="cpsheet-embed-two-ptr"
          overlayActive
        />
      </Frame>,
    )
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(false))
  })

  it.each([
    ['top', 'left', true],
    ['', 'left', true],
    ['right', 'right', false],
    ['bottom', 'bottom', false],
  ])('a stored dock %j reads as %j', (stored, dock, panelFirst) => {
    localStorage.setItem('quarn.cpsheet.dock', stored)
    workspace()
    const tablist = screen.getByRole('tablist')
    const runner = screen.getByTestId('runner')
    expect(!!(tablist.compareDocumentPosition(runner) & Node.DOCUMENT_POSITION_FOLLOWING)).toBe(panelFirst)
    fireEvent.click(screen.getByRole('button', { name: 'Problem panel & viewer settings' }))
    expect(
      screen.getByRole('menuitemradio', { checked: true, name: new RegExp(dock === 'left' ? 'left' : dock) }),
    ).toBeTruthy()
  })

  it('stores the dock and viewer theme it is given, and hides the panel altogether on "Hide problem panel"', async () => {
    workspace({ dockKey: 'quarn.cp.dock' })
    fireEvent.click(screen.getByRole('button', { name: 'Problem panel & viewer settings' }))
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Dark problem viewer' }))
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Hide problem panel' }))
    expect(localStorage.getItem('quarn.cp.dock')).toBe('hidden')
    expect(localStorage.getItem('quarn.cfviewer.theme')).toBe('dark')
    expect(screen.queryByRole('tablist')).toBeNull()
    expect(screen.getByTestId('runner')).toBeInTheDocument()
  })

  it('shows the placeholder text without a problem address', () => {
    workspace({ problemUrl: '' })
    expect(screen.getByText('No Codeforces link for this problem.')).toBeInTheDocument()
    expect(bridge.calls('embed_webview')).toEqual([])
  })

  it('keeps the solution behind its card and remembers the reveal per user', () => {
    workspace()
    fireEvent.click(screen.getByRole('tab', { name: 'Solution' }))
    expect(screen.getByText('The full approach and reference code are hidden so you can try it first.')).toBeVisible()
    expect(screen.queryByText('Sort the array first.')).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: /Show solution/ }))
    expect(screen.getByText('Sort the array first.')).toBeInTheDocument()
    expect(JSON.parse(localStorage.getItem('quarn:reveal:cp:two-ptr:u1')!)).toMatchObject({ solution: true })
  })

  it('wraps the selection on Ctrl+B and keeps the same letters selected; notes go under "guest" without a user', () => {
    workspace({}, false)
    fireEvent.click(screen.getByRole('tab', { name: 'My Notes' }))
    expect(screen.getByText('Nothing yet. Switch to Edit and jot something down.')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }))
    const area = screen.getByLabelText('Personal notes') as HTMLTextAreaElement
    fireEvent.change(area, { target: { value: 'use abc here' } })
    area.setSelectionRange(4, 7)
    fireEvent.keyDown(area, { key: 'b', ctrlKey: true })
    expect(localStorage.getItem('quarn:qnotes:cp:two-ptr:guest')).toBe('use **abc** here')
    expect(area.value.slice(area.selectionStart, area.selectionEnd)).toBe('abc')
    area.setSelectionRange(6, 9)
    fireEvent.keyDown(area, { key: 'u', metaKey: true })
    expect(area.value).toBe('use **<u>abc</u>** here')
    expect(area.value.slice(area.selectionStart, area.selectionEnd)).toBe('abc')
  })

  it('opens the notes in preview again for another problem, and the Problem tab for a new slug', () => {
    const view = workspace()
    fireEvent.click(screen.getByRole('tab', { name: 'My Notes' }))
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }))
    expect(screen.getByLabelText('Personal notes')).toBeInTheDocument()
    view.rerender(
      <Frame>
        <CpProblemWorkspace
          slug="other"
          problemUrl="https://judge.test/contest/2/problem/B"
          embedLabel="cpsheet-embed-other"
        />
      </Frame>,
    )
    expect(screen.getByRole('tab', { name: 'Problem' })).toHaveAttribute('aria-selected', 'true')
    fireEvent.click(screen.getByRole('tab', { name: 'My Notes' }))
    expect(screen.queryByLabelText('Personal notes')).toBeNull()
  })
})

describe('AnnotatedMarkdown', () => {
  const OLD = 'Alpha sentence here. Beta sentence there.'
  const note = (text: string, phrase: string, id: string, type: Annotation['type'] = 'highlight'): Annotation => {
    const start = text.indexOf(phrase)
    return {
      id,
      start,
      end: start + phrase.length,
      type,
      color: { id: 'yellow', bg: 'rgba(251, 191, 36, 0.35)', printBg: '#fef08a', border: '#d97706' },
      ...(type === 'note' ? { noteText: `about ${id}` } : {}),
      anchor: createAnchor(text, start, start + phrase.length),
    }
  }
  function show(text: string, items: Annotation[], emptyLabel = '') {
    const remove = vi.fn()
    const view = render(
      <AnnotatedMarkdown
        text={text}
        storageKey="quarn:qsol:ann:cp:s:u1"
        items={items}
        add={vi.fn()}
        update={vi.fn()}
        remove={remove}
        emptyLabel={emptyLabel}
      />,
    )
    return { remove, container: view.container }
  }

  it('deletes an annotation whose text vanished and places a surviving one at its new place', () => {
    const items = [note(OLD, 'Alpha sentence here.', 'gone'), note(OLD, 'Beta sentence there.', 'kept')]
    const { remove, container } = show('Intro first. Beta sentence there.', items)
    expect(remove.mock.calls).toEqual([['gone']])
    const marks = container.querySelectorAll('[data-annotation-id]')
    expect([...marks].map((m) => [m.getAttribute('data-annotation-id'), m.textContent])).toEqual([
      ['kept', 'Beta sentence there.'],
    ])
  })

  it('applies nothing and removes nothing while the text is blank', () => {
    const { remove, container } = show('   ', [note(OLD, 'Alpha sentence here.', 'a1')], '_Nothing yet._')
    expect(remove).not.toHaveBeenCalled()
    expect(container.querySelector('[data-annotation-id]')).toBeNull()
    expect(container.textContent).toContain('Nothing yet.')
  })

  it('numbers the notes by where they start', () => {
    const items = [note(OLD, 'Beta', 'second', 'note'), note(OLD, 'Alpha', 'first', 'note')]
    const { container } = show(OLD, items)
    const markers = [...container.querySelectorAll('.quarn-note-marker')]
    expect(markers.map((m) => [m.getAttribute('data-note-for'), m.textContent])).toEqual([
      ['first', '1'],
      ['second', '2'],
    ])
  })

  it('renders a solution’s raw HTML without scripts, handlers or script addresses', () => {
    const text =
      'Intro <u>under</u>\n\n<script>window.__pwned = 1</script>\n\n<img src="x.png" onerror="window.__pwned = 2">\n\n' +
      '<a href="javascript:alert(1)">bad link</a> <span onclick="x()">tap</span>'
    const { container } = show(text, [])
    expect(container.querySelector('script')).toBeNull()
    expect(container.querySelector('u')?.textContent).toBe('under')
    expect(container.querySelector('img')?.getAttribute('onerror')).toBeNull()
    expect(container.querySelector('[onclick]')).toBeNull()
    expect(container.querySelector('a')?.getAttribute('href') ?? '').not.toMatch(/javascript/i)
    expect((window as { __pwned?: number }).__pwned).toBeUndefined()
  })

  it('creates a highlight from the selection through the toolbar and stores it only once it is drawn', () => {
    const add = vi.fn()
    const { container } = render(
      <AnnotatedMarkdown text={OLD} storageKey="k" items={[]} add={add} update={vi.fn()} remove={vi.fn()} />,
    )
    const textNode = container.querySelector('p')!.firstChild!
    const range = document.createRange()
    range.setStart(textNode, 6)
    range.setEnd(textNode, 15)
    const sel = window.getSelection()!
    sel.removeAllRanges()
    sel.addRange(range)
    act(() => void document.dispatchEvent(new Event('selectionchange')))
    const toolbar = document.getElementById('cp-annotation-toolbar')!
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Green' }))
    fireEvent.click(within(toolbar).getByRole('button', { name: 'Highlight' }))
    expect(add).toHaveBeenCalledOnce()
    expect(add.mock.calls[0][0]).toMatchObject({ start: 6, end: 14, type: 'highlight', color: { id: 'green' } })
    expect(container.querySelector('[data-annotation-id]')?.textContent).toBe('sentence')
    expect(document.getElementById('cp-annotation-toolbar')).toBeNull()
  })
})
