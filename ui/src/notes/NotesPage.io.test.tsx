import { act, fireEvent, render, screen, within } from '@testing-library/react'
import type { ReactNode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'
import { FramePartsProvider, type FrameParts, type PageFrameProps } from '@/core/frameParts'
import { ThemeProvider } from '@/core/ThemeContext'
import type { NoteRow } from './commands'
import NotesPage from './NotesPage'
import { PRINT_CLASS } from './notesExport'
import { resetPrefsForTests, setPrefs } from './notesPrefs'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const parts: FrameParts = {
  Sidebar: () => null,
  UserMenu: () => null,
  PageShell: ({ actions, children }: PageFrameProps) => (
    <div>
      {actions}
      {children as ReactNode}
    </div>
  ),
}

let files: Map<string, string>

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  resetPrefsForTests()
  bridge.reset()
  files = new Map([['work/a.md', '# A\n\ntext']])
  const row = (path: string, dir: boolean): NoteRow => [path, dir, 1, 1, 1]
  bridge.on('db_get_meta', () => null)
  bridge.on('db_set_meta', () => null)
  bridge.on('un_list', () => [row('work', true), ...[...files.keys()].map((p) => row(p, false))])
  bridge.on(
    'un_read',
    ({ path }) => files.get(path as string) ?? Promise.reject('No such file or directory (os error 2)'),
  )
  bridge.on('un_write', ({ path, content }) => {
    files.set(path as string, content as string)
    return { modified: 2, size: 1 }
  })
  bridge.on('un_mkdir', () => null)
  bridge.on('un_snapshot', () => null)
  bridge.on('un_search', () => [])
  bridge.on('un_sidecar_read', () => null)
  bridge.on('un_sidecar_write', () => null)
  bridge.on('un_export', ({ name }) => `/home/ada/.local/share/quarn/usernotes/_exports/${name}`)
})
afterEach(() => {
  vi.useRealTimers()
  document.documentElement.classList.remove(PRINT_CLASS)
})

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms))

async function startWithNote() {
  const view = render(
    <ThemeProvider>
      <FramePartsProvider parts={parts}>
        <NotesPage />
      </FramePartsProvider>
    </ThemeProvider>,
  )
  await settle(100)
  fireEvent.click(within(screen.getByTestId('notes-explorer')).getByText('work'))
  await settle(50)
  fireEvent.click(within(screen.getByTestId('notes-explorer')).getByText('a'))
  await settle(100)
  return view
}

async function exportAs(label: string) {
  fireEvent.click(screen.getByTitle('Export'))
  fireEvent.click(within(screen.getByRole('menu')).getByText(label))
  await settle(50)
}

describe('NotesPage import and export', () => {
  it('exports the Markdown and shows where for 6 s', async () => {
    await startWithNote()
    await exportAs('Markdown (.md)')
    const notice = 'Exported to /home/ada/.local/share/quarn/usernotes/_exports/a.md'
    expect(screen.getByText(notice)).toBeTruthy()
    expect(bridge.calls('un_export')[0]).toEqual({ name: 'a.md', content: '# A\n\ntext' })
    await settle(6000)
    expect(screen.queryByText(notice)).toBeNull()
  })

  it('asks for the preview before an HTML export in editor view', async () => {
    await startWithNote()
    act(() => setPrefs({ viewMode: 'editor' }))
    await settle(50)
    await exportAs('Standalone HTML')
    expect(screen.getByRole('alert').textContent).toContain('Switch to Preview or Split view before exporting HTML.')
    expect(bridge.calls('un_export')).toHaveLength(0)
  })

  it('imports picked files into the active note’s folder, tells the count and opens the first', async () => {
    await startWithNote()
    const input = screen.getByTestId('import-files-input') as HTMLInputElement
    const picked = [new File(['read me'], 'README.TXT'), new File(['%PDF'], 'a.pdf')]
    fireEvent.change(input, { target: { files: picked } })
    await settle(100)
    expect(files.get('work/README.md')).toBe('read me')
    expect(screen.getByText('Imported 1 note, skipped 1.')).toBeTruthy()
    expect(screen.getByRole('tab', { selected: true }).textContent).toContain('README')
  })

  it('imports files picked before the folder is listed under names of their own', async () => {
    files = new Map([['README.md', '# Mine']])
    const listing = deferred<void>()
    bridge.on('un_list', async () => {
      await listing.promise
      return [...files.keys()].map((path): NoteRow => [path, false, 1, 1, 1])
    })
    render(
      <ThemeProvider>
        <FramePartsProvider parts={parts}>
          <NotesPage />
        </FramePartsProvider>
      </ThemeProvider>,
    )
    await settle(10)
    const input = screen.getByTestId('import-files-input') as HTMLInputElement
    fireEvent.change(input, { target: { files: [new File(['read me'], 'README.TXT')] } })
    await settle(10)
    listing.resolve()
    await settle(100)
    expect(files.get('README.md')).toBe('# Mine')
    expect(files.get('README 2.md')).toBe('read me')
    expect(screen.getByText('Imported 1 note.')).toBeTruthy()
  })

  it('marks print events only while the page lives', async () => {
    const view = await startWithNote()
    window.dispatchEvent(new Event('beforeprint'))
    expect(document.documentElement.classList.contains(PRINT_CLASS)).toBe(true)
    window.dispatchEvent(new Event('afterprint'))
    await settle(800)
    expect(document.documentElement.classList.contains(PRINT_CLASS)).toBe(false)
    view.unmount()
    window.dispatchEvent(new Event('beforeprint'))
    expect(document.documentElement.classList.contains(PRINT_CLASS)).toBe(false)
  })
})
