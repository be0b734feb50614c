import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import type { ReactNode } from 'react'
import { MemoryRouter, Route, Routes, useLocation } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider } from '@/core/frameParts'
import { SessionProvider } from '@/core/session'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import { bridge } from '@/test/bridge'
import { plainFrameParts } from '@/test/plainFrame'
import { CF_VERIFY_FAILURES, expectFailureTold } from '@/test/cfVerifyFailures'
import { clearAcceptedCache, CODEFORCES_SITE } from '@/sites'
import type { CpAccount } from './account'
import CpSheetPage from './CpSheetPage'
import CpSheetProblemPage from './CpSheetProblemPage'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
const workspace = vi.hoisted(() => ({ props: null as Record<string, unknown> | null }))
vi.mock('@/sites', async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  CpProblemWorkspace: (props: Record<string, unknown>) => {
    workspace.props = props
    return (
      <div data-testid="workspace">
        {props.headerLeft as ReactNode}
        {props.headerRight as ReactNode}
        <textarea aria-label="notes" />
      </div>
    )
  },
}))
vi.mock('@/planner', () => ({
  RevisionButton: ({ onScheduleEditorOpenChange }: { onScheduleEditorOpenChange?: (open: boolean) => void }) => (
    <button type="button" onClick={() => onScheduleEditorOpenChange?.(true)}>
      schedule
    </button>
  ),
}))

const user = { uid: 'u1', getIdToken: async () => 't' }
const judge = CODEFORCES_SITE

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>
}

const account: CpAccount = { codeforcesHandle: 'alice', saveCodeforcesHandle: async () => undefined }

function mount(path: string, who: CpAccount = account) {
  return render(
    <SessionProvider user={user}>
      <FramePartsProvider parts={plainFrameParts}>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path="/cp-sheet" element={<CpSheetPage />} />
            <Route path="/cp-sheet/:slug" element={<CpSheetProblemPage account={who} />} />
          </Routes>
          <Where />
        </MemoryRouter>
      </FramePartsProvider>
    </SessionProvider>,
  )
}

type Row = { slug: string; title?: string; topic?: string; difficulty?: string; rating?: number; url?: string }
const front = (r: Row) =>
  '---\n' +
  [
    r.title && `title: ${r.title}`,
    r.topic && `topic: ${r.topic}`,
    r.difficulty && `difficulty: ${r.difficulty}`,
    r.rating && `rating: ${r.rating}`,
    r.url && `source: ${r.url}`,
  ]
    .filter(Boolean)
    .join('\n') +
  '\n---\n'

let rows: Row[]
function serve(list: Row[]) {
  rows = list
  bridge.on('db_list_section', () => rows.map((r) => ({ slug: r.slug, frontmatter: front(r) })))
  bridge.on('db_get_question', ({ slug }) => {
    const r = rows.find((x) => x.slug === slug)
    if (!r) throw 'Query returned no rows'
    return { slug: r.slug, section: 'cp', frontmatter: front(r), body: `${front(r)}Statement of ${r.slug}.\n` }
  })
}

// Sheets of many problems, by topic: 350 DP, 150 Graph, 100 Tree.
const many = (): Row[] => [
  ...Array.from({ length: 350 }, (_, i) => ({ slug: `dp-${i}`, title: `Knapsack ${i}`, topic: 'DP', rating: 1500 })),
  ...Array.from({ length: 150 }, (_, i) => ({ slug: `g-${i}`, title: `Paths ${i}`, topic: 'Graph', rating: 1200 })),
  ...Array.from({ length: 100 }, (_, i) => ({ slug: `t-${i}`, title: `Trees ${i}`, topic: 'Tree', rating: 1300 })),
]

const fetchMock = vi.fn<typeof fetch>()

beforeEach(() => {
  bridge.reset()
  clearAcceptedCache()
  workspace.props = null
  bridge.on('db_list_progress', () => ({}))
  bridge.on('db_get_meta', () => null)
  bridge.on('db_set_meta', () => null)
  bridge.on('db_set_progress', () => null)
  fetchMock.mockReset()
  fetchMock.mockResolvedValue(new Response('## Approach\n\nGreedy.', { status: 200 }))
  vi.stubGlobal('fetch', fetchMock)
})
afterEach(() => vi.unstubAllGlobals())

const groupHeader = (topic: string) =>
  screen.getAllByRole('button').find((b) => b.getAttribute('aria-expanded') !== null && b.textContent?.includes(topic))!

describe('CpSheetPage', () => {
  it('a sheet of 600 starts with every group collapsed; a search opens the matching ones', async () => {
    serve(many())
    mount('/cp-sheet')
    await screen.findByText('600 of 600')
    expect(['DP', 'Graph', 'Tree'].map((t) => groupHeader(t).getAttribute('aria-expanded'))).toEqual([
      'false',
      'false',
      'false',
    ])
    expect(screen.queryAllByRole('link')).toHaveLength(0)
    fireEvent.change(screen.getByLabelText('Search the sheet'), { target: { value: 'paths 1' } })
    await screen.findByText('61 of 600')
    expect(groupHeader('Graph').getAttribute('aria-expanded')).toBe('true')
    expect(groupHeader('DP')).toBeUndefined()
    expect(screen.getAllByRole('link')).toHaveLength(61)
  })

  it('a group of 350 matches shows 300 rows and offers all 350', async () => {
    serve(many())
    mount('/cp-sheet')
    await screen.findByText('600 of 600')
    fireEvent.click(within(screen.getByRole('complementary', { name: 'Topics' })).getByRole('button', { name: /^DP/ }))
    await screen.findByText('350 of 600')
    expect(screen.getAllByRole('link')).toHaveLength(300)
    fireEvent.click(screen.getByText('Show all 350 problems'))
    expect(screen.getAllByRole('link')).toHaveLength(350)
    // the user's own choice holds
    fireEvent.click(groupHeader('DP'))
    expect(screen.queryAllByRole('link')).toHaveLength(0)
  })

  it('a short sheet opens its groups, orders topics by size, and filters by level and favourites', async () => {
    serve([
      { slug: 'a', title: 'Alpha', topic: 'Math', difficulty: 'easy', rating: 800 },
      { slug: 'b', title: 'Beta', topic: 'DP', difficulty: 'HARD', rating: 1900 },
      { slug: 'c', title: 'Gamma', topic: 'DP', difficulty: 'Expert', rating: 2100 },
    ])
    mount('/cp-sheet')
    await screen.findByText('3 of 3')
    const topics = within(screen.getByRole('complementary', { name: 'Topics' }))
    expect(topics.getAllByRole('button').map((b) => b.textContent)).toEqual(['All Topics3', 'DP2', 'Math1'])
    expect(screen.getAllByRole('link').map((a) => a.getAttribute('href'))).toEqual([
      '/cp-sheet/b',
      '/cp-sheet/c',
      '/cp-sheet/a',
    ])
    expect(screen.getByText('Expert').style.color).toBe('var(--text-soft)')
    fireEvent.click(screen.getByRole('button', { name: 'Hard' }))
    expect(screen.getByText('1 of 3')).toBeTruthy()
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }))
    fireEvent.click(screen.getAllByRole('button', { name: 'Favourite' })[2])
    await waitFor(() => expect(screen.getByRole('button', { name: /Favourites \(1\)/ })).toBeTruthy())
    expect(screen.getByTestId('where').textContent).toBe('/cp-sheet')
    fireEvent.click(screen.getByRole('button', { name: /Favourites/ }))
    expect(screen.getAllByRole('link').map((a) => a.getAttribute('href'))).toEqual(['/cp-sheet/a'])
    fireEvent.change(screen.getByLabelText('Search the sheet'), { target: { value: 'zzz' } })
    expect(screen.getByText(/No problems match these filters/)).toBeTruthy()
    fireEvent.click(screen.getByText('Clear filters'))
    expect(screen.getByText('3 of 3')).toBeTruthy()
  })

  it('an empty sheet offers the download; new content reloads the list in place', async () => {
    serve([])
    mount('/cp-sheet')
    await screen.findByText(/No CP Sheet problems yet/)
    rows = [{ slug: 'a', title: 'Alpha' }]
    act(() => void window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT)))
    await screen.findByText('1 of 1')
  })
})

describe('CpSheetProblemPage', () => {
  const three = () =>
    serve([
      { slug: 'p1', title: 'One', url: `${judge}/problemset/problem/1/A` },
      { slug: 'p2', title: 'Two', url: `${judge}/contest/2/problem/B` },
      { slug: 'p3', title: 'Three' },
    ])

  it('hands the problem and its solution to the workspace', async () => {
    three()
    mount('/cp-sheet/p2')
    await screen.findByText('· Q2 of 3')
    expect(workspace.props).toMatchObject({
      slug: 'p2',
      section: 'cp',
      title: 'Two',
      problemUrl: `${judge}/contest/2/problem/B`,
      embedLabel: 'cpsheet-embed-p2',
      solution: '## Approach\n\nGreedy.',
      dockKey: 'quarn.cpsheet.dock',
      splitKeyPrefix: 'quarn.cpsheet.split',
      overlayActive: false,
    })
    fireEvent.click(screen.getByText('schedule'))
    expect(workspace.props?.overlayActive).toBe(true)
    bridge.on('open_external_window', () => null)
    act(() => (workspace.props?.onOpenExternally as () => void)())
    expect(bridge.calls('open_external_window')).toEqual([
      { label: 'cpsheet-p2', url: `${judge}/contest/2/problem/B`, title: 'Codeforces — Two' },
    ])
  })

  it('Alt+arrows move through the sheet, but not while typing in the notes', async () => {
    three()
    mount('/cp-sheet/p1')
    await screen.findByText('· Q1 of 3')
    const notes = screen.getByLabelText('notes')
    notes.focus()
    fireEvent.keyDown(notes, { key: 'ArrowRight', altKey: true })
    expect(screen.getByTestId('where').textContent).toBe('/cp-sheet/p1')
    notes.blur()
    fireEvent.keyDown(window, { key: 'ArrowRight', altKey: true })
    await screen.findByText('· Q2 of 3')
    expect(screen.getByTestId('where').textContent).toBe('/cp-sheet/p2')
    expect(screen.getByTitle('Previous: One')).toBeTruthy()
    fireEvent.keyDown(window, { key: 'ArrowLeft', altKey: true })
    await screen.findByText('· Q1 of 3')
    expect((screen.getByTitle('No previous question') as HTMLButtonElement).disabled).toBe(true)
  })

  it('two Verify clicks share one submissions request, and an accepted one marks the problem solved', async () => {
    three()
    let answer: (value: unknown) => void = () => undefined
    bridge.on('cf_status', () => new Promise((go) => (answer = go)))
    mount('/cp-sheet/p2')
    await screen.findByText('· Q2 of 3')
    const verify = screen.getByTitle("Checks alice's Codeforces history for an Accepted verdict on this problem.")
    fireEvent.click(verify)
    expect(verify.textContent).toBe('Checking…')
    fireEvent.click(verify)
    act(() =>
      answer({
        status: 'OK',
        result: [{ id: 1, verdict: 'OK', creationTimeSeconds: 5, problem: { contestId: 2, index: 'B' } }],
      }),
    )
    await screen.findByText('Accepted submission found — marked as solved.')
    expect(bridge.calls('cf_status')).toHaveLength(1)
    expect(bridge.calls('db_set_progress')).toEqual([{ uid: 'u1', slug: 'p2', status: 'solved' }])
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }))
    expect(screen.queryByText('Accepted submission found — marked as solved.')).toBeNull()
  })

  it.each([
    ['no handle', '', 'p2', () => null, 'Add your Codeforces handle in Settings first, then check again.'],
    ['no address', 'alice', 'p3', () => null, "This problem has no Codeforces link — it can't be auto-verified."],
    [
      'no accepted submission',
      'alice',
      'p2',
      () => ({ status: 'OK', result: [] }),
      'No Accepted submission found for alice. Submit on Codeforces, then check again.',
    ],
  ])('%s', async (_name, handle, slug, judgeAnswer, text) => {
    three()
    bridge.on('cf_status', judgeAnswer)
    mount(`/cp-sheet/${slug}`, { ...account, codeforcesHandle: handle })
    await screen.findByTestId('workspace')
    if (!handle) expect(screen.getByText(/No Codeforces handle linked — add it in Settings\./)).toBeTruthy()
    fireEvent.click(screen.getByText('Verify'))
    await screen.findByText(text)
  })

  // A failed Verify is told in the app's words; the judge's or transport's text stays under a closed
  // "Details", never the message itself.
  it.each(CF_VERIFY_FAILURES)("when %s, Verify says so in the app's words", async (_name, answer, message, raw) => {
    fetchMock.mockRejectedValue(new TypeError('Load failed'))
    three()
    bridge.on('cf_status', answer)
    mount('/cp-sheet/p2')
    await screen.findByTestId('workspace')
    fireEvent.click(screen.getByText('Verify'))
    await expectFailureTold(message, raw)
    expect(bridge.calls('db_set_progress')).toEqual([])
  })

  it('a problem the store does not have says so, with the way back', async () => {
    three()
    mount('/cp-sheet/nope')
    await screen.findByText(
      "This problem isn't in your local CP Sheet yet — it syncs automatically when you're online.",
    )
    expect(screen.getByRole('link', { name: 'CP Sheet' }).getAttribute('href')).toBe('/cp-sheet')
  })

  it('the reload button picks up a new solution without leaving the page', async () => {
    three()
    mount('/cp-sheet/p1')
    await screen.findByText('· Q1 of 3')
    fetchMock.mockResolvedValue(new Response('Updated.', { status: 200 }))
    fireEvent.click(
      screen.getByTitle('Reload this problem — picks up a just-updated Solution without restarting the app'),
    )
    expect(screen.getByTestId('workspace')).toBeTruthy()
    await waitFor(() => expect(workspace.props?.solution).toBe('Updated.'))
  })
})
