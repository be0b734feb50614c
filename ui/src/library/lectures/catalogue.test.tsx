import { fireEvent, render, screen, within } from '@testing-library/react'
import type { ReactNode } from 'react'
import { MemoryRouter } from 'react-router'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FramePartsProvider, type FrameParts, type PageFrameProps } from '@/core/frameParts'
import { SessionProvider } from '@/core/session'
import { ALL_SUBJECTS, loadPlaylist, PLAYLIST_IDS } from '@/content'
import { bridge } from '@/test/bridge'
import SubjectsPage, { SUBJECTS_SCROLL_KEY } from './SubjectsPage'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

function Shell({ title, subtitle, children }: PageFrameProps) {
  return (
    <div className="overflow-y-auto" data-testid="scroller">
      <h1>{title}</h1>
      <p>{subtitle}</p>
      {children}
    </div>
  )
}
const parts = { PageShell: Shell, Sidebar: () => null, UserMenu: () => null } as FrameParts

function page(children: ReactNode) {
  return render(
    <MemoryRouter>
      <SessionProvider user={{ uid: 'u1', getIdToken: async () => 't' }}>
        <FramePartsProvider parts={parts}>{children}</FramePartsProvider>
      </SessionProvider>
    </MemoryRouter>,
  )
}

beforeEach(() => {
  bridge.reset()
  sessionStorage.clear()
})

describe('SubjectsPage', () => {
  it('lists every subject with the larger of its two stored percentages', async () => {
    bridge.on('db_get_meta', ({ key }) =>
      key === 'userprogress:u1'
        ? JSON.stringify({
            subjects: { 'Operating Systems': 10, OS: 30, DBMS: 'x', 'C++ STL': 50, 'Cloud Computing': 7 },
          })
        : null,
    )
    page(<SubjectsPage />)
    expect(screen.getByText('26 subjects')).toBeInTheDocument()
    expect(await screen.findByRole('link', { name: 'OS — 30% complete' })).toHaveAttribute('href', '/subjects/os')
    expect(screen.getByRole('link', { name: 'DBMS — 0% complete' })).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'STL — 50% complete' })).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'Cloud Computing — 7% complete' })).toBeInTheDocument()
    expect(within(screen.getByRole('link', { name: /^OOP/ })).getByText('1 video')).toBeInTheDocument()
    expect(within(screen.getByRole('link', { name: /^DBMS/ })).getByText('22 videos')).toBeInTheDocument()
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      'DSA & Problem Solving',
      'CS Fundamentals',
      'System Design',
      'AI & Machine Learning',
      'Cloud & DevOps',
      'Development & Testing',
      'Getting started',
    ])
  })

  it('keeps its scroll offset for the window and restores it on return', () => {
    bridge.on('db_get_meta', () => null)
    const first = page(<SubjectsPage />)
    const scroller = screen.getByTestId('scroller')
    scroller.scrollTop = 640
    fireEvent.scroll(scroller)
    expect(sessionStorage.getItem(SUBJECTS_SCROLL_KEY)).toBe('640')
    first.unmount()
    page(<SubjectsPage />)
    expect(screen.getByTestId('scroller').scrollTop).toBe(640)
  })
})

// Lecture ids: the prefix and the first number; the note file follows the playlist's rule.
const SHAPES: Record<string, [prefix: string, first: number, notes: (position: number, n: number) => number]> = {
  dbms: ['dbms', 0, (p) => p],
  os: ['os', 0, (p) => p],
  sql: ['sql50', 1, (_p, n) => n],
  oop: ['oop', 1, (p) => p],
  stl: ['stl', 1, (p) => p],
  lld: ['lld', 1, (_p, n) => n - 1],
  hld: ['hld', 1, (p) => p],
  dsa: ['dsa', 0, (p) => p],
  cn: ['cn-chai', 1, (p) => p],
  prerequisites: ['dm', 0, (p) => p],
  django: ['django', 1, (p) => p],
  devops: ['devops', 0, (p) => p],
  ml: ['ml', 0, (p) => p],
  dl: ['dl', 0, (p) => p],
  cloud: ['cloud', 0, (p) => p],
  testing: ['testing', 0, (p) => p],
  pytorch: ['pytorch', 0, (p) => p],
  tensorflow: ['tensorflow', 0, (p) => p],
  pandas: ['pandas', 0, (p) => p],
  numpy: ['numpy', 0, (p) => p],
  'scikit-learn': ['scikit-learn', 0, (p) => p],
  rag: ['rag', 0, (p) => p],
  langgraph: ['langgraph', 0, (p) => p],
  evals: ['evals', 0, (p) => p],
  'leetcode-essential': ['leetcode-essential', 0, (p) => p],
  'extra-leetcode': ['extra-leetcode', 0, (p) => p],
}

describe('playlist data files', () => {
  it('there is one per catalogue entry', () => {
    expect([...PLAYLIST_IDS].sort()).toEqual(ALL_SUBJECTS.map((s) => s.id).sort())
  })

  it.each(ALL_SUBJECTS.map((s) => [s.id, s.total] as const))(
    '%s holds %i lectures with their ids and note files, and no course data',
    async (id, total) => {
      const [prefix, first, notes] = SHAPES[id]
      const playlist = await loadPlaylist(id)
      expect(playlist).toHaveLength(total)
      playlist.forEach((lecture, position) => {
        const n = first + position
        expect(lecture).toEqual({
          id: `${prefix}-${n}`,
          title: `Lecture ${position + 1}`,
          videoId: '',
          notes: `${notes(position, n)}.md`,
        })
      })
    },
  )

  it('an unknown subject has no playlist', async () => {
    await expect(loadPlaylist('nope')).rejects.toThrow('unknown subject: nope')
  })
})
