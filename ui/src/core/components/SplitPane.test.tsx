import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SplitPane } from './SplitPane'

beforeEach(() => localStorage.clear())
afterEach(() => vi.useRealTimers())

function firstPaneWidth() {
  return (screen.getByRole('separator').previousElementSibling as HTMLElement).style.width
}

describe('SplitPane', () => {
  it.each([
    ['0.95', 0.7, 'calc(70% - 3px)'],
    ['0.05', 0.7, 'calc(18% - 3px)'],
    ['wide', 0.7, 'calc(50% - 3px)'],
  ])('a stored %s opens clamped', (stored, max, width) => {
    localStorage.setItem('quarn.split.questionShell', stored)
    render(<SplitPane a="A" b="B" storageKey="quarn.split.questionShell" max={max} />)
    expect(firstPaneWidth()).toBe(width)
  })

  it('writes the ratio 200 ms after the drag ends, not during it, and double-click resets', async () => {
    vi.useFakeTimers()
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => setTimeout(() => cb(0), 16))
    render(<SplitPane a="A" b="B" storageKey="k" />)
    const handle = screen.getByRole('separator')
    const box = handle.parentElement as HTMLElement
    box.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 500 }) as DOMRect
    fireEvent.pointerDown(handle, { clientX: 500 })
    fireEvent.pointerMove(handle, { clientX: 300 })
    await act(() => vi.advanceTimersByTimeAsync(1000))
    expect(firstPaneWidth()).toBe('calc(30% - 3px)')
    expect(localStorage.getItem('k')).toBeNull()
    fireEvent.pointerUp(handle, { clientX: 400 })
    await act(() => vi.advanceTimersByTimeAsync(199))
    expect(localStorage.getItem('k')).toBeNull()
    await act(() => vi.advanceTimersByTimeAsync(1))
    expect(localStorage.getItem('k')).toBe('0.4')
    fireEvent.doubleClick(handle)
    await act(() => vi.advanceTimersByTimeAsync(200))
    expect(localStorage.getItem('k')).toBe('0.5')
    vi.unstubAllGlobals()
  })
})
