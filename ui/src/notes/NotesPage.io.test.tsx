import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'
import { entries, serveNotesFolder } from '@/test/notesFolder'
import { bareFrameParts } from '@/test/plainFrame'
import { FramePartsProvider } from '@/core/frameParts'
import { ThemeProvider } from '@/core/ThemeContext'
import NotesPage from './NotesPage'
import { PRINT_CLASS } from './notesExport'
import { setPrefs } from './notesPrefs'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

let files: Map<string, string>

beforeEach(() => {
  vi.useFakeTimers()
  files = new Map([['work/a.md', '# A\n\ntext']])
  serveNotesFolder(files)
  bridge.on('un_export', ({ name }) => `/home/ada/.local/share/quarn/usernotes/_exports/${name}`)
})
afterEach(() => {
  vi.useRealTimers()
  document.documentElement.classList.remove(PRINT_CLASS)
})

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms))

const renderPage = () =>
  render(
    <ThemeProvider>
      <FramePartsProvider parts={bareFrameParts}>
        <NotesPage />
      </FramePartsProvider>
    </ThemeProvider>,
  )

async function startWithNote() {
  const view = renderPage()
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
    files.clear()
    files.set('README.md', '# Mine')
    const listing = deferred<void>()
    bridge.on('un_list', async () => {
      await listing.promise
      return entries(files.keys())
    })
    renderPage()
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
