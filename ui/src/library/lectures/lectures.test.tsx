import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { useLayoutEffect } from 'react'
import { MemoryRouter, Route, Routes, useLocation } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider } from '@/core/frameParts'
import { SessionProvider } from '@/core/session'
import { SITE_BASE, type Lecture } from '@/content'
import { stubMatchMedia } from '@/test/auth'
import { bridge } from '@/test/bridge'
import { plainFrameParts } from '@/test/plainFrame'
import { fakePanels, type FakePanels } from '@/test/panels'
import { filterPlaylist } from './playlistSearch'
import { SubjectLayout } from './SubjectLayout'
import { lectureProgressKey } from './useLectureProgress'
import { VIDEO_SPEED_KEY } from './usePlayer'
import { videoIdOf } from './videoId'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
vi.mock('@/planner', () => ({
  RevisionButton: ({ meta }: { meta: { slug: string; basePath: string } }) => (
    <button type="button" data-base={meta.basePath}>
      Mark revised {meta.slug}
    </button>
  ),
}))

const ID = 'abcdefghijk'
const lectures = (n: number, prefix = 'dbms'): Lecture[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `${prefix}-${i}`,
    title: `Lecture ${i + 1}`,
    videoId: `https://www.youtube.com/watch?v=${ID.slice(0, 8)}${String(i).padStart(3, '0')}`,
    notes: `${i}.md`,
  }))
const SITE_ORIGIN = new URL(SITE_BASE).origin
const localKey = lectureProgressKey('DBMS', 'u1')

describe('videoIdOf', () => {
  it.each([
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10', 'dQw4w9WgXcQ'],
    ['https://youtu.be/dQw4w9WgXcQ?si=x', 'dQw4w9WgXcQ'],
    ['https://www.youtube.com/embed/dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['dQw4w9WgXc_', 'dQw4w9WgXc_'],
    ['dQw4w9WgXc', null],
    ['https://example.test/watch?v=dQw4w9WgXcQ', null],
    ['', null],
  ])('%s → %s', (text, id) => expect(videoIdOf(text)).toBe(id))
})

describe('playlist search', () => {
  // ids and note files without digits, so only positions and titles match a number
  const letters = (i: number) => String(i).replace(/\d/g, (d) => 'abcdefghij'[Number(d)])
  const list: Lecture[] = Array.from({ length: 130 }, (_, i) => ({
    id: `x-${letters(i)}`,
    title: i === 39 ? 'Top 12 tricks' : `Video ${letters(i + 1)}`,
    videoId: '',
    notes: `${letters(i)}.md`,
  }))

  it('a number lists that position first, then positions containing it, then title matches', () => {
    const rows = filterPlaylist(list, 'all', new Set(), [], ' 12 ')
    expect(rows.map((r) => r.index + 1)).toEqual([12, 112, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 40])
  })

  it('recently completed is newest first and skips lectures no longer listed', () => {
    const order = ['x-a', 'gone', 'x-c', 'x-b']
    const rows = filterPlaylist(list, 'recent', new Set(order), order, '')
    expect(rows.map((r) => r.lecture.id)).toEqual(['x-b', 'x-c', 'x-a'])
  })
})

let search = ''
function SearchProbe() {
  const location = useLocation()
  useLayoutEffect(() => {
    search = location.search
  })
  return null
}

function open(path: string, playlist = lectures(22)) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider user={{ uid: 'u1', getIdToken: async () => 't' }}>
        <FramePartsProvider parts={plainFrameParts}>
          <Routes>
            <Route
              path="/subjects/dbms"
              element={<SubjectLayout subject="DBMS" subtitle="" notesPath="dbms" playlist={playlist} />}
            />
          </Routes>
          <SearchProbe />
        </FramePartsProvider>
      </SessionProvider>
    </MemoryRouter>,
  )
}

let stored: Record<string, string>
beforeEach(() => {
  bridge.reset()
  localStorage.clear()
  stored = {}
  search = ''
  stubMatchMedia(['(min-width: 1024px)', '(min-width: 768px)'])
  bridge.on('db_get_meta', ({ key }) => stored[key as string] ?? null)
  bridge.on('db_set_meta', ({ key, value }) => void (stored[key as string] = value as string))
  bridge.on('notes_status', () => ({ count: 3, treeSha: 'x' }))
  bridge.on('notes_sync', () => ({ already_current: true, downloaded: 0, deleted: 0, skipped: 0, total: 0 }))
  bridge.on('note_get', () => '# A note')
})
afterEach(() => vi.unstubAllGlobals())

const summary = () =>
  JSON.parse(stored['userprogress:u1']) as {
    subjects: Record<string, number>
    subjectDetails: Record<string, { completed: string[]; lastActiveId: string | null }>
  }

describe('SubjectLayout', () => {
  it('opens the lecture named in the address, records it and drops the query', async () => {
    open('/subjects/dbms?lecture=dbms-3')
    expect(await screen.findByText('Video 4 of 22')).toBeInTheDocument()
    await waitFor(() => expect(search).toBe(''))
    expect(JSON.parse(localStorage.getItem(localKey)!)).toEqual({ completed: [], lastActiveId: 'dbms-3' })
    expect(screen.getByRole('button', { name: 'Mark revised dbms:dbms-3' })).toHaveAttribute(
      'data-base',
      '/subjects/dbms',
    )
  })

  it('ignores a lecture the playlist does not have and resumes at the last one', async () => {
    localStorage.setItem(localKey, JSON.stringify({ completed: [], lastActiveId: 'dbms-5' }))
    open('/subjects/dbms?lecture=dbms-99')
    expect(await screen.findByText('Video 6 of 22')).toBeInTheDocument()
  })

  it('takes completed lectures and the last one from the summary when this device has none', async () => {
    stored['userprogress:u1'] = JSON.stringify({
      subjects: { DBMS: 9 },
      subjectDetails: { DBMS: { completed: ['dbms-0', 'dbms-1'], lastActiveId: 'dbms-2', lastActiveAt: 1 } },
    })
    open('/subjects/dbms')
    expect(await screen.findByText('Video 3 of 22')).toBeInTheDocument()
    expect(screen.getByText('2 / 22 done')).toBeInTheDocument()
    expect(JSON.parse(localStorage.getItem(localKey)!)).toEqual({
      completed: ['dbms-0', 'dbms-1'],
      lastActiveId: 'dbms-2',
    })
  })

  it('counts only lectures still in the playlist towards the percentage', async () => {
    localStorage.setItem(localKey, JSON.stringify({ completed: ['dbms-0', 'removed-7'], lastActiveId: 'dbms-1' }))
    open('/subjects/dbms')
    fireEvent.click(await screen.findByRole('button', { name: /Mark Complete/ }))
    await waitFor(() => expect(stored['userprogress:u1']).toBeDefined())
    expect(summary().subjects.DBMS).toBe(Math.round((100 * 2) / 22))
    expect(summary().subjectDetails.DBMS.completed).toEqual(['dbms-0', 'dbms-1'])
    expect(screen.getByRole('button', { name: 'Completed', pressed: true })).toBeInTheDocument()
  })

  it('the arrow keys change lectures, except while typing', async () => {
    open('/subjects/dbms')
    await screen.findByText('Video 1 of 22')
    fireEvent.keyDown(window, { key: 'ArrowRight' })
    expect(screen.getByText('Video 2 of 22')).toBeInTheDocument()
    fireEvent.keyDown(screen.getByPlaceholderText('Search lectures...'), { key: 'ArrowRight' })
    expect(screen.getByText('Video 2 of 22')).toBeInTheDocument()
    fireEvent.keyDown(window, { key: 'ArrowLeft' })
    expect(screen.getByText('Video 1 of 22')).toBeInTheDocument()
  })

  it('tells a lecture without a video apart from a broken video address', async () => {
    const list = lectures(2)
    list[0].videoId = ''
    list[1].videoId = 'not a video'
    open('/subjects/dbms', list)
    expect(await screen.findByText('No video for this lecture.')).toBeInTheDocument()
    fireEvent.keyDown(window, { key: 'ArrowRight' })
    expect(screen.getByText('Invalid video link')).toBeInTheDocument()
  })
})

describe('the player protocol', () => {
  const post = (data: unknown, origin = SITE_ORIGIN) =>
    act(() => window.dispatchEvent(new MessageEvent('message', { data, origin })))

  async function player() {
    open('/subjects/dbms')
    const frame = (await screen.findByTitle('Video')) as HTMLIFrameElement
    const sent = vi.spyOn(frame.contentWindow!, 'postMessage').mockImplementation(() => undefined)
    return { frame, sent }
  }

  it('builds the frame once with the first lecture and the stored rate', async () => {
    localStorage.setItem(VIDEO_SPEED_KEY, 'fast')
    const { frame } = await player()
    const src = new URL(frame.src)
    expect(src.origin + src.pathname).toBe(`${SITE_ORIGIN}/embed-youtube.html`)
    expect(src.searchParams.get('v')).toBe('abcdefgh000')
    expect(src.searchParams.get('rate')).toBe('1')
    expect(frame.getAttribute('referrerpolicy')).toBe('strict-origin-when-cross-origin')
    fireEvent.keyDown(window, { key: 'ArrowRight' })
    expect(screen.getByTitle('Video')).toBe(frame)
    expect(frame.src).toContain('v=abcdefgh000')
  })

  it('ignores messages from another origin or without the tag', async () => {
    const { sent } = await player()
    await post({ source: 'quarn-yt', type: 'ready' }, 'https://evil.test')
    await post({ type: 'ready' })
    await post({ source: 'quarn-yt', type: 'rate', rate: 3 }, 'https://evil.test')
    expect(sent).not.toHaveBeenCalled()
    expect(localStorage.getItem(VIDEO_SPEED_KEY)).toBeNull()
  })

  it('cues on ready, and cues the next lecture at the rate the player reported', async () => {
    const { sent } = await player()
    await post({ source: 'quarn-yt', type: 'ready' })
    expect(sent).toHaveBeenLastCalledWith(
      { source: 'quarn-yt', type: 'cue', videoId: 'abcdefgh000', rate: 1 },
      SITE_ORIGIN,
    )
    await post({ source: 'quarn-yt', type: 'rate', rate: -2 })
    await post({ source: 'quarn-yt', type: 'rate', rate: 1.5 })
    expect(localStorage.getItem(VIDEO_SPEED_KEY)).toBe('1.5')
    fireEvent.click(screen.getByRole('button', { name: 'Next lecture (→)' }))
    expect(sent).toHaveBeenLastCalledWith(
      { source: 'quarn-yt', type: 'cue', videoId: 'abcdefgh001', rate: 1.5 },
      SITE_ORIGIN,
    )
  })
})

describe('SubjectLayout LeetCode toggle', () => {
  const withProblem = () => {
    const list = lectures(3)
    list[0] = { ...list[0], problemUrl: 'https://lc.test/problems/two-sum/' }
    return list
  }
  let panels: FakePanels
  beforeEach(() => {
    bridge.on('leetcode_login_status', () => ({ signedIn: false, cookies: [] }))
    panels = fakePanels(bridge)
  })

  it('puts the problem panel in place of the notes, and back; another lecture shows its notes', async () => {
    open('/subjects/dbms', withProblem())
    await screen.findByText('Video 1 of 3')
    const toggle = screen.getByRole('button', { name: 'LeetCode' })
    expect(toggle).toHaveAttribute('title', 'Open this problem on LeetCode, right here')
    fireEvent.click(toggle)
    expect(await screen.findByRole('button', { name: 'Reload the problem panel' })).toBeInTheDocument()
    await waitFor(() => expect(bridge.calls('embed_webview')[0]?.label).toBe('playlist-leetcode-dbms-0'))
    expect(screen.getByRole('button', { name: 'Reading mode' })).toBeInTheDocument()

    expect(screen.getByRole('button', { name: 'Notes' })).toHaveAttribute('title', 'Back to notes')
    fireEvent.click(screen.getByRole('button', { name: 'Back to notes' }))
    expect(screen.queryByRole('button', { name: 'Reload the problem panel' })).toBeNull()

    fireEvent.click(screen.getByRole('button', { name: 'LeetCode' }))
    fireEvent.keyDown(window, { key: 'ArrowRight' })
    expect(screen.getByText('Video 2 of 3')).toBeInTheDocument()
    expect(screen.queryByRole('button', { name: 'Reload the problem panel' })).toBeNull()
    expect(screen.queryByRole('button', { name: 'LeetCode' })).toBeNull()
    fireEvent.keyDown(window, { key: 'ArrowLeft' })
    expect(screen.getByRole('button', { name: 'LeetCode' })).toHaveAttribute('aria-pressed', 'false')
  })

  it('hides the embedded page while the notes pane is not shown (theater layout)', async () => {
    open('/subjects/dbms', withProblem())
    await screen.findByText('Video 1 of 3')
    fireEvent.click(screen.getByRole('button', { name: 'LeetCode' }))
    await waitFor(() => expect(bridge.calls('embed_webview').length).toBe(1))
    await panels.loaded('playlist-leetcode-dbms-0', 'https://lc.test/x')
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(true))
    fireEvent.click(screen.getByRole('button', { name: 'Theater' }))
    await waitFor(() => expect(panels.visibility().at(-1)).toBe(false))
  })
})
