import { fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { lectureAnnotationKey, lectureStorageId } from './annotationKeys'
import { COMPACT_MESSAGE, NotesErrorBoundary } from './NotesErrorBoundary'

let broken = true
function Note() {
  if (broken) throw new Error('table exploded')
  return <p>note text</p>
}

describe('NotesErrorBoundary', () => {
  beforeEach(() => {
    broken = true
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
  })
  afterEach(() => vi.restoreAllMocks())

  it('the full form reports the failure and reloads on request', () => {
    render(
      <NotesErrorBoundary resetKey="dbms-1">
        <Note />
      </NotesErrorBoundary>,
    )
    expect(screen.getByText('This note hit a snag')).toBeInTheDocument()
    expect(
      screen.getByText('Your saved highlights and notes are safe. Reload just this panel to continue.'),
    ).toBeInTheDocument()
    expect(console.error).toHaveBeenCalledWith('[NotesErrorBoundary] caught:', expect.any(Error), expect.anything())
    broken = false
    fireEvent.click(screen.getByRole('button', { name: 'Reload notes' }))
    expect(screen.getByText('note text')).toBeInTheDocument()
  })

  it.each([
    [undefined, COMPACT_MESSAGE],
    [
      'This canvas hit a snag rendering — your saved shapes are unaffected.',
      'This canvas hit a snag rendering — your saved shapes are unaffected.',
    ],
  ])('the compact form shows its message (%s) with Retry', (message, shown) => {
    render(
      <NotesErrorBoundary compact message={message}>
        <Note />
      </NotesErrorBoundary>,
    )
    expect(screen.getByText(shown)).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument()
  })

  it('a new reset key clears the failure; the same key keeps it', () => {
    const view = (key: string) => (
      <NotesErrorBoundary resetKey={key}>
        <Note />
      </NotesErrorBoundary>
    )
    const { rerender } = render(view('dbms-1'))
    broken = false
    rerender(view('dbms-1'))
    expect(screen.getByText('This note hit a snag')).toBeInTheDocument()
    rerender(view('dbms-2'))
    expect(screen.getByText('note text')).toBeInTheDocument()
  })
})

describe('lecture annotation keys', () => {
  it.each([
    ['DBMS', 'dbms-3', 'quarn:annotations:dbms%3Adbms-3'],
    ['Data Structures & Algorithms', 'dsa-0', 'quarn:annotations:data%20structures%20%26%20algorithms%3Adsa-0'],
  ])('%s / %s', (subject, id, key) => {
    expect(lectureAnnotationKey(subject, id)).toBe(key)
    expect(key).toBe('quarn:annotations:' + lectureStorageId(subject, id))
  })
})
