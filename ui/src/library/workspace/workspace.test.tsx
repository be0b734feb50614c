import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { MemoryRouter, Route, Routes, useLocation } from 'react-router'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider } from '@/core/session'
import { bridge } from '@/test/bridge'
import QuestionPage from './QuestionPage'
import { revealKey } from './sections'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
// the runner's own behaviour is tested with it; here only what it reports to the workspace matters
vi.mock('@/runner', async (importOriginal) => ({
  ...(await importOriginal<Record<string, unknown>>()),
  CodeRunner: ({ onSolved, onAttempt }: { onSolved?: () => void; onAttempt?: () => void }) => (
    <div>
      <button type="button" onClick={onAttempt}>
        fake run
      </button>
      <button type="button" onClick={onSolved}>
        fake accepted
      </button>
    </div>
  ),
}))

const doc = (meta: Record<string, string>, body: string) =>
  '---\n' +
  Object.entries(meta)
    .map(([k, v]) => `${k}: ${v}`)
    .join('\n') +
  '\n---\n' +
  body

const BANKS: Record<string, Record<string, string>> = {
  cs: {
    'cs-a': doc({ title: 'Deadlocks', topic: 'OS' }, 'What is a deadlock?\n\n<!-- SOLUTION -->\nFour conditions.'),
    'cs-b': doc({ title: 'Paging', topic: 'Memory' }, 'Explain paging.\n\n<!-- SOLUTION -->\nFixed frames.'),
    'cs-c': doc({ title: 'Indexes', topic: 'Databases' }, 'Why an index?'),
  },
  dsa: {
    'two-sum': doc(
      { title: 'Two Sum', difficulty: 'Easy', topic: 'Arrays' },
      'Find two numbers.\n\n<!-- HINTS -->\n- Use a map.\n\n<!-- SOLUTION -->\nHash it.',
    ),
  },
  aptitude: {
    speed: doc({ title: 'Speed' }, 'How fast?\n\n<!-- ANSWER -->\n```json\n{"value": 60, "unit": "km/h"}\n```'),
  },
  'dsa-technical': {
    sum: doc({ title: 'Sum' }, 'What is 2 + 2?\n\n<!-- ANSWER -->\n```json\n{"value": 4}\n```'),
  },
}

const user = { uid: 'u1', getIdToken: async () => 'tok' }
let listFails: boolean
/** Documents of one test, by "<section>/<slug>", over the banks above. */
let extra: Record<string, string>

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>
}

function open(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider user={user}>
        <Routes>
          <Route path="/section/:section/:slug" element={<QuestionPage />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </SessionProvider>
    </MemoryRouter>,
  )
}

const progressWrites = () => bridge.calls('db_set_progress').map((c) => [c.slug, c.status])

beforeEach(() => {
  bridge.reset()
  localStorage.clear()
  listFails = false
  extra = {}
  bridge.on('db_get_question', ({ slug, section }) => {
    const body = extra[`${String(section)}/${String(slug)}`] ?? BANKS[section as string]?.[slug as string]
    if (body === undefined) throw 'Query returned no rows'
    return { slug, section, frontmatter: '', body, bodyHash: '', buildId: '' }
  })
  bridge.on('db_list_section', ({ section }) => {
    if (listFails) throw 'disk I/O error'
    return Object.entries(BANKS[section as string] ?? {}).map(([slug, body]) => ({ slug, frontmatter: body }))
  })
  bridge.on('db_list_progress', () => ({}))
  bridge.on('db_get_meta', () => null)
  bridge.on('db_set_meta', () => null)
  bridge.on('db_set_progress', () => null)
})

const tabNames = () => screen.getAllByRole('tab').map((t) => t.textContent)

describe('QuestionPage', () => {
  it.each([
    ['/section/cs/cs-a', ['Question', 'Solution', 'My Notes', 'AI Coach']],
    ['/section/dsa/two-sum', ['Description', 'Hints', 'Solution', 'My Notes']],
  ])('%s has the tabs %j', async (path, tabs) => {
    open(path)
    await screen.findAllByRole('tab')
    expect(tabNames()).toEqual(tabs)
  })

  it.each([
    ['/section/dsa/cs-a', "This question isn't available in this section."],
    ['/section/nowhere/x', "This question isn't available in this section."],
  ])('%s answers %j in place of the workspace', async (path, text) => {
    open(path)
    expect(await screen.findByRole('alert')).toHaveTextContent(text)
    expect(screen.queryByRole('tablist')).toBeNull()
  })

  const json = (name: string, text: string) => `<!-- ${name} -->\n\`\`\`json\n${text}\n\`\`\`\n`
  it.each([
    ['a TESTS case that is null', 'dsa', json('TESTS', '{"cases": [null, {"stdin": "hi\\n", "expected": "hi\\n"}]}')],
    [
      'TESTS entries that are not cases',
      'dsa',
      json(
        'TESTS',
        '{"cases": [3, "x", [], {"stdin": 5}, {"expected": ["a"]}], "starter": "x", "hiddenInSidecar": "many"}',
      ),
    ],
    ['TESTS that is not JSON', 'dsa', json('TESTS', '{"cases": [')],
    ['TESTS that is JSON null', 'dsa', json('TESTS', 'null')],
    [
      'an ANSWER of odd fields',
      'aptitude',
      json('ANSWER', '{"value": "7", "tolerance": "wide", "unit": null, "aliases": "7"}'),
    ],
    ['an ANSWER that is a list', 'dsa-technical', json('ANSWER', '[1, 2]')],
    ['an ANSWER that is not JSON', 'aptitude', json('ANSWER', '{value: 7}')],
    ['an MCQ of odd options', 'cs', json('MCQ', '{"options": [null, {"a": 1}, 3], "answer": "1"}')],
    ['HINTS of blank bullets', 'cs', '<!-- HINTS -->\n-\n- \n*\n1.\n'],
    ['HINTS that are empty', 'cs', '<!-- HINTS -->\n\n<!-- SOLUTION -->\n'],
  ])('opens a question with %s', async (_name, section, block) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    extra[`${section}/odd`] = `---\ntitle: Odd one\n---\nText.\n\n${block}`
    open(`/section/${section}/odd`)
    expect(await screen.findByText('Odd one', { selector: 'header h1' })).toBeInTheDocument()
    expect(screen.queryByRole('alert')).toBeNull()
    vi.restoreAllMocks()
  })

  it.each([
    ['an unclosed block', '---\ntitle: Open\nText.', 'odd'],
    ['an empty block', '---\n---\nText.', 'odd'],
    [
      'lists, blanks and odd keys',
      '---\ntitle: [ ]\ndifficulty: [Easy, Hard]\ncompanies: [,]\ntags: "\nlanguages: []\ntimeLimit: soon\norder: [1]\n__proto__: [x]\nconstructor: y\n: x\n---\nText.',
      'odd',
    ],
    ['a title that is a list', '---\ntitle: [A, B]\n---\nText.', 'A, B'],
  ])('opens a question whose front matter has %s', async (_name, text, title) => {
    extra['cs/odd'] = text
    open('/section/cs/odd')
    expect(await screen.findByText(title, { selector: 'header h1' })).toBeInTheDocument()
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('keeps a revealed solution per question and shows it again on return', async () => {
    open('/section/cs/cs-a')
    await userEvent.click(await screen.findByRole('tab', { name: 'Solution' }))
    await userEvent.click(screen.getByRole('button', { name: 'Show solution' }))
    expect(screen.getByText('Four conditions.')).toBeInTheDocument()
    expect(JSON.parse(localStorage.getItem(revealKey('cs', 'cs-a', 'u1'))!)).toEqual({
      solution: true,
      editorial: false,
    })

    await userEvent.click(screen.getByRole('button', { name: 'Next: Paging' }))
    await screen.findByText('Paging', { selector: 'header h1' })
    // the tab starts over on another question, and its solution is still hidden
    expect(screen.getByRole('tab', { name: 'Question' })).toHaveAttribute('aria-selected', 'true')
    await userEvent.click(screen.getByRole('tab', { name: 'Solution' }))
    expect(screen.getByText('The solution is hidden')).toBeInTheDocument()

    await userEvent.click(screen.getByRole('button', { name: 'Previous: Deadlocks' }))
    await screen.findByText('Deadlocks', { selector: 'header h1' })
    await userEvent.click(screen.getByRole('tab', { name: 'Solution' }))
    expect(screen.getByText('Four conditions.')).toBeInTheDocument()
  })

  it('moves with Alt+Right, except while typing in the notes', async () => {
    open('/section/cs/cs-a')
    await userEvent.click(await screen.findByRole('tab', { name: 'My Notes' }))
    const notes = screen.getByRole('textbox', { name: 'My notes' })
    await userEvent.type(notes, 'two locks')
    fireEvent.keyDown(notes, { key: 'ArrowRight', altKey: true })
    expect(screen.getByTestId('where')).toHaveTextContent('/section/cs/cs-a')
    expect(localStorage.getItem('quarn:qnotes:cs:cs-a:u1')).toBe('two locks')

    notes.blur()
    fireEvent.keyDown(document.body, { key: 'ArrowRight', altKey: true })
    expect(screen.getByTestId('where')).toHaveTextContent('/section/cs/cs-b')
  })

  it('leaves Alt+Left alone on the first question', async () => {
    open('/section/cs/cs-a')
    await screen.findByRole('button', { name: 'Next: Paging' })
    const event = new KeyboardEvent('keydown', { key: 'ArrowLeft', altKey: true, bubbles: true, cancelable: true })
    fireEvent(document.body, event)
    expect(event.defaultPrevented).toBe(false)
    expect(screen.getByTestId('where')).toHaveTextContent('/section/cs/cs-a')
  })

  it('previews the notes as Markdown, with raw HTML left as text', async () => {
    localStorage.setItem('quarn:qnotes:cs:cs-a:u1', '**two** locks <img src=x onerror="alert(1)">')
    const { container } = open('/section/cs/cs-a')
    await userEvent.click(await screen.findByRole('tab', { name: 'My Notes' }))
    expect(screen.getByRole('textbox', { name: 'My notes' })).toHaveValue(
      '**two** locks <img src=x onerror="alert(1)">',
    )
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }))
    expect(screen.getByText('two').tagName).toBe('STRONG')
    expect(container.querySelector('img')).toBeNull()
  })

  it('finds a question in the jump drawer by a word of its topic alone', async () => {
    open('/section/cs/cs-a')
    await userEvent.click(await screen.findByRole('button', { name: 'Jump to any question' }))
    const drawer = screen.getByRole('dialog', { name: 'Jump to any question' })
    await userEvent.type(within(drawer).getByPlaceholderText('Jump to a question...'), 'databa')
    expect(within(drawer).getByText('1 of 3 questions')).toBeInTheDocument()
    await userEvent.click(within(drawer).getByText('Indexes'))
    expect(screen.getByTestId('where')).toHaveTextContent('/section/cs/cs-c')
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('closes the jump drawer on Escape typed in its search field', async () => {
    open('/section/cs/cs-a')
    await userEvent.click(await screen.findByRole('button', { name: 'Jump to any question' }))
    const search = screen.getByPlaceholderText('Jump to a question...')
    expect(search).toHaveFocus()
    await userEvent.keyboard('{Escape}')
    expect(screen.queryByRole('dialog', { name: 'Jump to any question' })).toBeNull()
  })

  it('marks an accepted run solved and any run attempted', async () => {
    open('/section/dsa/two-sum')
    await userEvent.click(await screen.findByRole('button', { name: 'fake run' }))
    await userEvent.click(screen.getByRole('button', { name: 'fake accepted' }))
    await waitFor(() =>
      expect(progressWrites()).toEqual([
        ['two-sum', 'attempted'],
        ['two-sum', 'solved'],
      ]),
    )
    expect(screen.getByRole('button', { name: 'Solved' })).toBeInTheDocument()
  })

  it('reports the aptitude panel grade to the bank', async () => {
    open('/section/aptitude/speed')
    vi.stubGlobal('fetch', () => new Promise(() => undefined))
    await userEvent.type(await screen.findByPlaceholderText('Type your numeric answer…'), '60')
    await userEvent.click(screen.getByRole('button', { name: 'Submit answer' }))
    await waitFor(() =>
      // one write: a second one for the same question could land first
      expect(progressWrites()).toEqual([['speed', 'solved']]),
    )
    vi.unstubAllGlobals()
  })

  it('keeps the inline self-check out of the statuses', async () => {
    open('/section/dsa-technical/sum')
    await userEvent.type(await screen.findByPlaceholderText('Type your numeric answer...'), '4{Enter}')
    expect(screen.getByRole('status')).toHaveTextContent('Correct.')
    await act(async () => undefined)
    expect(progressWrites()).toEqual([])
  })

  it('leaves previous and next disabled and hides the counter when the bank list fails', async () => {
    listFails = true
    open('/section/cs/cs-b')
    await screen.findByText('Paging', { selector: 'header h1' })
    expect(screen.getByRole('button', { name: 'No previous question' })).toBeDisabled()
    expect(screen.getByRole('button', { name: 'No next question' })).toBeDisabled()
    expect(screen.queryByText(/Q\d+ of/)).toBeNull()
  })
})
