import { act, fireEvent, render, screen } from '@testing-library/react'
import { useRef } from 'react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { createAnchor } from '@/notes'
import { LectureAnnotations, STORAGE_FULL_TEXT } from './LectureAnnotations'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const TEXT = 'Arrays keep items in order. Lists link them.'

function Harness() {
  const root = useRef<HTMLDivElement>(null)
  return (
    <>
      <div ref={root} data-testid="note">
        <p>{TEXT}</p>
      </div>
      <LectureAnnotations root={root} docKey="doc" legacyKey={null} renderKey="k1" />
    </>
  )
}

beforeEach(() => {
  localStorage.clear()
  bridge.reset()
  bridge.on('db_get_meta', () => null)
  bridge.on('db_annotations', () => ({ items: [], deleted: [] }))
  bridge.on('db_put_annotation', () => null)
})

describe('LectureAnnotations', () => {
  it('places a stored annotation where its text moved', async () => {
    const moved = `New intro. ${TEXT}`
    const start = TEXT.indexOf('Lists')
    const old = {
      id: 'a',
      start,
      end: start + 5,
      type: 'highlight',
      color: {},
      anchor: createAnchor(TEXT, start, start + 5),
    }
    localStorage.setItem('doc', JSON.stringify([old]))
    function Moved() {
      const root = useRef<HTMLDivElement>(null)
      return (
        <>
          <div ref={root}>
            <p>{moved}</p>
          </div>
          <LectureAnnotations root={root} docKey="doc" legacyKey={null} renderKey="k" />
        </>
      )
    }
    render(<Moved />)
    await act(async () => undefined)
    expect(document.querySelector('[data-annotation-id="a"]')?.textContent).toBe('Lists')
  })

  it('highlights the selection, and warns when the local cache is full', async () => {
    render(<Harness />)
    await act(async () => undefined)
    const text = screen.getByTestId('note').querySelector('p')!.firstChild!
    const range = document.createRange()
    range.setStart(text, 0)
    range.setEnd(text, 6)
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    act(() => {
      getSelection()!.removeAllRanges()
      getSelection()!.addRange(range)
      document.dispatchEvent(new Event('selectionchange'))
    })
    fireEvent.click(screen.getByRole('button', { name: 'Highlight' }))
    setItem.mockRestore()
    expect(document.querySelector('.quarn-highlight')?.textContent).toBe('Arrays')
    expect(bridge.calls('db_put_annotation')).toHaveLength(1)
    expect(screen.getByRole('status').textContent).toBe(STORAGE_FULL_TEXT)
  })
})
