import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { useRef } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { collectHeadings, headingId } from './headings'
import { LectureNoteViewer } from './LectureNoteViewer'
import { LectureNotesPanel } from './LectureNotesPanel'
import { NOTES_URI_BASE, notesUrlFor } from './noteAddress'
import { printNotes, PRINT_RESTORE_MS } from './printNotes'
import { SelfNotesPreview } from './SelfNotes'
import { toggleBullets, wrapSelection } from './selfNotesFormat'
import { useNoteContents } from './useNoteContents'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
vi.mock('@/core/printPage', () => ({ printPage: vi.fn(async () => undefined) }))

const fetchMock = vi.fn()
beforeEach(() => {
  bridge.reset()
  fetchMock.mockReset()
  vi.stubGlobal('fetch', fetchMock)
  localStorage.clear()
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const answer = (status: number, body: string, type = 'text/markdown') =>
  new Response(body, { status, headers: { 'content-type': type } })

describe('LectureNoteViewer', () => {
  const url = notesUrlFor('dbms/3.md')

  it('a note that exists locally never contacts the site', async () => {
    bridge.on('note_get', () => '# Locally synced')
    render(<LectureNoteViewer url={url} notePath="dbms/3.md" storageId="s" />)
    expect(await screen.findByRole('heading', { name: 'Locally synced' })).toBeInTheDocument()
    expect(bridge.calls('note_get')).toEqual([{ path: 'dbms/3.md' }])
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it.each([
    ['a remote 404', () => answer(404, 'nope'), 'No notes linked to this video.'],
    [
      'the site’s web page',
      () => answer(200, '<!doctype html>', 'text/html; charset=utf-8'),
      'Local Dev Environment Detected',
    ],
    ['a server failure', () => answer(500, 'boom'), 'Couldn’t load notes'],
    ['a network failure', () => Promise.reject(new TypeError('Load failed')), 'Couldn’t load notes'],
  ])('a note missing locally, answered with %s, shows its state', async (_name, reply, text) => {
    bridge.on('note_get', () => null)
    fetchMock.mockImplementation(reply)
    render(<LectureNoteViewer url={url} notePath="dbms/3.md" storageId="s" />)
    expect(await screen.findByText(text.replace('’', "'"))).toBeInTheDocument()
    expect(fetchMock).toHaveBeenCalledWith(url)
  })

  it('a failing local read falls back to the site', async () => {
    bridge.on('note_get', () => Promise.reject('poisoned lock: another task failed inside'))
    fetchMock.mockResolvedValue(answer(200, '# From the site'))
    render(<LectureNoteViewer url={url} notePath="dbms/3.md" storageId="s" />)
    expect(await screen.findByRole('heading', { name: 'From the site' })).toBeInTheDocument()
  })

  it('drops an answer that arrives after the lecture changed', async () => {
    let releaseFirst: (text: string) => void = () => undefined
    bridge.on('note_get', ({ path }) =>
      path === 'dbms/0.md' ? new Promise((go) => (releaseFirst = go)) : '# Second lecture',
    )
    const { rerender } = render(<LectureNoteViewer url={null} notePath="dbms/0.md" storageId="a" />)
    rerender(<LectureNoteViewer url={null} notePath="dbms/1.md" storageId="b" />)
    expect(await screen.findByRole('heading', { name: 'Second lecture' })).toBeInTheDocument()
    await act(async () => releaseFirst('# First lecture'))
    expect(screen.queryByRole('heading', { name: 'First lecture' })).toBeNull()
  })

  it('a local image that fails switches once to the site’s copy', async () => {
    bridge.on('note_get', () => '![er](../img/er.png)')
    render(<LectureNoteViewer url={url} notePath="dbms/3.md" storageId="s" />)
    const img = await screen.findByRole('img', { name: 'er' })
    expect(img.getAttribute('src')).toBe(`${NOTES_URI_BASE}img/er.png`)
    fireEvent.error(img)
    expect(img.getAttribute('src')).toBe(notesUrlFor('img/er.png'))
    fireEvent.error(img)
    expect(img.getAttribute('src')).toBe(notesUrlFor('img/er.png'))
  })

  it('renders raw HTML of a fetched note without its scripts and handlers', async () => {
    bridge.on('note_get', () => null)
    fetchMock.mockResolvedValue(
      answer(200, 'Text <img src="x.png" alt="x" onerror="window.pwned=1"><iframe srcdoc="<b>x</b>"></iframe>'),
    )
    const { container } = render(<LectureNoteViewer url={url} notePath="dbms/3.md" storageId="s" />)
    const img = await screen.findByRole('img', { name: 'x' })
    expect(img.hasAttribute('onerror')).toBe(false)
    expect(container.querySelector('iframe')).toBeNull()
  })
})

describe('contents', () => {
  it('two headings with the same text get different ids', () => {
    const root = document.createElement('div')
    root.innerHTML = '<h2>Keys &amp; Joins!</h2><h2>Keys &amp; Joins!</h2><h3 id="kept">Own</h3><h1>???</h1>'
    expect(collectHeadings(root).map((h) => h.id)).toEqual(['h-keys-joins-0', 'h-keys-joins-1', 'kept', 'h-3'])
    expect(headingId('  Ünïcode   Title ', 2)).toBe('h-ünïcode-title-2')
  })

  function Harness({ scrollKey, extra }: { scrollKey: string; extra: number }) {
    const panel = useRef<HTMLDivElement>(null)
    const { headings } = useNoteContents(panel, scrollKey, 'doc')
    return (
      <div ref={panel} data-testid="panel">
        <div data-note-doc="doc">
          <h2>One</h2>
          {Array.from({ length: extra }, (_, i) => (
            <h2 key={i}>More {i}</h2>
          ))}
        </div>
        <p data-testid="count">{headings.length}</p>
      </div>
    )
  }

  it('restores the stored offset once per visit, not on every content change', async () => {
    localStorage.setItem('k1', '300')
    const { rerender } = render(<Harness scrollKey="k1" extra={0} />)
    const panel = screen.getByTestId('panel')
    let top = 0
    Object.defineProperty(panel, 'scrollTop', { get: () => top, set: (v: number) => void (top = v) })
    await waitFor(() => expect(top).toBe(300))
    top = 40
    rerender(<Harness scrollKey="k1" extra={2} />)
    await waitFor(() => expect(screen.getByTestId('count').textContent).toBe('3'))
    expect(top).toBe(40)
    localStorage.setItem('k2', '120')
    rerender(<Harness scrollKey="k2" extra={2} />)
    await waitFor(() => expect(top).toBe(120))
  })
})

describe('printing', () => {
  function target() {
    const el = document.createElement('div')
    el.innerHTML = '<p>note body</p>'
    return el
  }

  it('puts the notes under a print header, and undoes it when printing ends', async () => {
    document.documentElement.setAttribute('data-theme', 'dark')
    const done = printNotes(target(), { title: 'Lecture 3', subject: 'DBMS' })
    await waitFor(() => expect(document.getElementById('quarn-print-root')).not.toBeNull())
    const root = document.getElementById('quarn-print-root')!
    expect(root.querySelector('.quarn-print-header h1')!.textContent).toBe('Lecture 3')
    expect(root.querySelector('.quarn-print-header div')!.textContent).toMatch(/^DBMS {2}· {2}\d{4}-\d\d-\d\d$/)
    expect(root.textContent).toContain('note body')
    expect(document.body.classList.contains('quarn-printing')).toBe(true)
    expect(document.documentElement.classList.contains('print-dark')).toBe(true)
    window.dispatchEvent(new Event('afterprint'))
    await done
    expect(document.getElementById('quarn-print-root')).toBeNull()
    expect(document.body.classList.contains('quarn-printing')).toBe(false)
    expect(document.documentElement.classList.contains('print-dark')).toBe(false)
    document.documentElement.removeAttribute('data-theme')
  })

  it('puts the page back after a minute when the end of printing is never reported', async () => {
    vi.useFakeTimers()
    const done = printNotes(target(), { title: 'Notes', subject: 'OS' })
    await vi.advanceTimersByTimeAsync(20)
    expect(document.body.classList.contains('quarn-printing')).toBe(true)
    await vi.advanceTimersByTimeAsync(PRINT_RESTORE_MS - 1000)
    expect(document.getElementById('quarn-print-root')).not.toBeNull()
    await vi.advanceTimersByTimeAsync(1000)
    await done
    expect(document.getElementById('quarn-print-root')).toBeNull()
    expect(document.body.classList.contains('quarn-printing')).toBe(false)
  })
})

describe('My Notes formatting', () => {
  // the selection is written as [start, end] into the text
  const at = (marked: string) => {
    const start = marked.indexOf('[')
    const end = marked.indexOf(']') - 1
    return { text: marked.replace('[', '').replace(']', ''), start, end }
  }

  it.each([
    ['three lines, only the first a bullet', '[- a\nb\nc]', '- a\n- b\n- c', '- a\n- b\n- c'],
    ['all bullets and a blank line', '[- a\n\n- c]', 'a\n\nc', 'a\n\nc'],
    ['a cursor inside one line', 'x\nmi[]d\ny', 'x\n- mid\ny', '- mid'],
  ])('bullet list over %s', (_name, marked, want, selected) => {
    const result = toggleBullets(at(marked))
    expect(result.text).toBe(want)
    expect(result.text.slice(result.start, result.end)).toBe(selected)
  })

  it.each([
    ['a word', 'say [hi] now', '**', '**', 'text', 'say **hi** now', 'hi'],
    ['nothing', 'say [] now', '<u>', '</u>', 'text', 'say <u>text</u> now', 'text'],
    ['nothing, as code', '[]', '`', '`', 'code', '`code`', 'code'],
  ])('wrapping %s', (_name, marked, before, after, placeholder, want, selected) => {
    const result = wrapSelection(at(marked), before, after, placeholder)
    expect(result.text).toBe(want)
    expect(result.text.slice(result.start, result.end)).toBe(selected)
  })

  it('the preview renders underline and highlight but not an image handler', () => {
    const { container } = render(<SelfNotesPreview text={'<u>u</u> <mark>m</mark> <img src="x" onerror="alert(1)">'} />)
    expect(container.querySelector('u')).not.toBeNull()
    expect(container.querySelector('mark')).not.toBeNull()
    expect(container.querySelector('img')!.hasAttribute('onerror')).toBe(false)
  })
})

describe('Download the latest notes', () => {
  const REFUSED =
    "Couldn't connect to server: Failed to connect to 127.0.0.1 port 8790 after 0 ms: Couldn't connect to server"
  const synced = { sha: 's', total: 1, downloaded: 1, skipped: 0, deleted: 0, already_current: false }
  afterEach(() => vi.restoreAllMocks())

  // The engine's online flag is only a hint: what the notes service does decides the outcome.
  it.each([
    ['says offline but the notes service answers', 'Notes are up to date', false, () => synced],
    [
      'says online but the notes service cannot be reached',
      'Couldn’t download notes — check your connection and try again',
      true,
      () => Promise.reject(REFUSED),
    ],
  ])('when the engine %s, ends on "%s"', async (_name, title, isOnline, answer) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(isOnline)
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    vi.spyOn(console, 'info').mockImplementation(() => undefined)
    bridge.on('note_get', () => '# A note')
    bridge.on('notes_sync', answer)
    render(<LectureNotesPanel notesUrl={null} notesPath="dbms" active={null} subject="DBMS" activeId={null} />)
    fireEvent.click(screen.getByRole('button', { name: 'Download the latest notes' }))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Download the latest notes' }).title).toBe(title))
    expect(bridge.calls('notes_sync')).toHaveLength(1)
  })
})
