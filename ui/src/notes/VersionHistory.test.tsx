import { fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { useState } from 'react'
import { beforeEach, describe, expect, it } from 'vitest'
import { bridge } from '@/test/bridge'
import { snapshotSize, VersionHistory } from './VersionHistory'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

// Snapshots of one note, kept the way the notes folder keeps them: newest first.
let snapshots: { id: string; at: number; text: string }[]
let clock: number
let snapshotFails: string | null

beforeEach(() => {
  bridge.reset()
  clock = Date.UTC(2026, 0, 1, 9)
  snapshotFails = null
  snapshots = [
    { id: String(clock - 2000), at: clock - 2000, text: 'b\nfirst' },
    { id: String(clock - 4000), at: clock - 4000, text: 'a\nfirst' },
  ]
  bridge.on('un_versions', () => snapshots.map(({ id, at, text }) => ({ id, at, size: text.length })))
  bridge.on('un_version_read', ({ id }) => {
    const found = snapshots.find((s) => s.id === id)
    return found ? found.text : Promise.reject('No such file or directory (os error 2)')
  })
  bridge.on('un_snapshot', ({ content }) => {
    if (snapshotFails) return Promise.reject(snapshotFails)
    clock += 1000
    snapshots.unshift({ id: String(clock), at: clock, text: content as string })
    return null
  })
})

// The workspace's side: the editor's text, and a dialog that opens on demand.
function Host({ initial }: { initial: string }) {
  const [text, setText] = useState(initial)
  const [open, setOpen] = useState(true)
  return (
    <>
      <output data-testid="editor">{text}</output>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      {open && <VersionHistory path="n.md" text={text} onRestore={setText} onClose={() => setOpen(false)} />}
    </>
  )
}

const rows = async () => {
  const dialog = await screen.findByRole('dialog', { name: 'Version history' })
  await within(dialog).findByText(/local snapshots/)
  return within(dialog)
    .getAllByRole('button')
    .filter((b) => / K?B$/.test(b.textContent ?? ''))
}

describe('VersionHistory', () => {
  it('lists the snapshots and previews the chosen one', async () => {
    render(<Host initial="now" />)
    expect(await screen.findByText('2 local snapshots')).toBeTruthy()
    expect(screen.getByText('Select a snapshot to preview it.')).toBeTruthy()
    const [newest] = await rows()
    expect(newest.textContent).toContain('7 B')
    fireEvent.click(newest)
    expect(await screen.findByText(/b\s+first/)).toBeTruthy()
  })

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [5000, '4.9 KB'],
  ])('a snapshot of %i bytes shows %s', (bytes, shown) => {
    expect(snapshotSize(bytes)).toBe(shown)
  })

  it('says so when there is no snapshot yet', async () => {
    snapshots = []
    render(<Host initial="now" />)
    expect(
      await screen.findByText('No snapshots yet. They are captured automatically as you edit this note.'),
    ).toBeTruthy()
  })

  it('compares a snapshot with another one and with the current note', async () => {
    render(<Host initial={'b\nfirst\nmore'} />)
    const [, older] = await rows()
    fireEvent.click(older)
    await screen.findByText(/a\s+first/)
    fireEvent.click(screen.getByTitle('Compare two versions'))
    expect(screen.getByText('Pick a second version (or “current”) to compare against.')).toBeTruthy()
    fireEvent.click(screen.getByText('Compare against current note'))
    const diff = await screen.findByTestId('version-diff')
    expect([...diff.children].map((l) => `${l.getAttribute('data-kind')}:${l.textContent}`)).toEqual([
      'del:−a',
      'add:+b',
      'same: first',
      'add:+more',
    ])
    fireEvent.click(screen.getAllByTitle('Compare against this version')[1])
    expect(await screen.findByText('These two versions are identical.')).toBeTruthy()
  })

  it('restores a version, and restoring the snapshot it took brings the earlier text back', async () => {
    render(<Host initial="mine" />)
    fireEvent.click((await rows())[1])
    await screen.findByText(/a\s+first/)
    fireEvent.click(screen.getByText('Restore this version'))
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    expect(screen.getByTestId('editor').textContent).toBe('a\nfirst')
    expect(snapshots[0].text).toBe('mine')

    fireEvent.click(screen.getByText('reopen'))
    fireEvent.click((await rows())[0])
    await screen.findByText('mine', { selector: 'pre' })
    fireEvent.click(screen.getByText('Restore this version'))
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    expect(screen.getByTestId('editor').textContent).toBe('mine')
  })

  it('keeps the dialog open and the text unchanged when the snapshot of the current text fails', async () => {
    snapshotFails = 'No space left on device (os error 28)'
    render(<Host initial="mine" />)
    fireEvent.click((await rows())[0])
    await screen.findByText(/b\s+first/)
    fireEvent.click(screen.getByText('Restore this version'))
    expect(
      await screen.findByText(
        'Could not keep a snapshot of the current version: No space left on device (os error 28)',
      ),
    ).toBeTruthy()
    expect(screen.getByRole('dialog')).toBeTruthy()
    expect(screen.getByTestId('editor').textContent).toBe('mine')
  })

  it('shows a read failure in the dialog', async () => {
    bridge.on('un_version_read', () => Promise.reject('Permission denied (os error 13)'))
    render(<Host initial="mine" />)
    fireEvent.click((await rows())[0])
    expect(await screen.findByText('Permission denied (os error 13)')).toBeTruthy()
    expect((screen.getByText('Restore this version') as HTMLButtonElement).disabled).toBe(true)
  })
})
