import { afterEach, describe, expect, it, vi } from 'vitest'
import { act, render, screen } from '@testing-library/react'
import { LOADER_MESSAGES, MESSAGE_INTERVAL_MS, RevisionLoader } from './RevisionLoader'
import { stubMatchMedia } from '@/test/auth'

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const message = () => document.querySelector('.rvl-msg')!.textContent

describe('RevisionLoader', () => {
  it('without a label cycles through all ten messages and wraps after the tenth', () => {
    vi.useFakeTimers()
    vi.spyOn(Math, 'random').mockReturnValue(0.95) // starts on the last message
    render(<RevisionLoader />)
    const seen = [message()]
    for (let i = 0; i < LOADER_MESSAGES.length; i++) {
      act(() => vi.advanceTimersByTime(MESSAGE_INTERVAL_MS))
      seen.push(message())
    }
    expect(seen[0]).toBe(LOADER_MESSAGES[9])
    expect(seen.slice(1)).toEqual([...LOADER_MESSAGES])
  })

  it('each new message is a new element, so its fade replays', () => {
    vi.useFakeTimers()
    render(<RevisionLoader />)
    const first = document.querySelector('.rvl-msg')
    act(() => vi.advanceTimersByTime(MESSAGE_INTERVAL_MS))
    expect(document.querySelector('.rvl-msg')).not.toBe(first)
  })

  it('with a label never changes its text', () => {
    vi.useFakeTimers()
    render(<RevisionLoader label="Loading questions…" />)
    act(() => vi.advanceTimersByTime(MESSAGE_INTERVAL_MS * 5))
    expect(message()).toBe('Loading questions…')
  })

  it.each([
    ['pencil', 'pencil'],
    ['checklist', 'checklist'],
    ['sparkles', 'flashcards'],
  ])('variant %s shows the %s figure', (variant, shown) => {
    render(<RevisionLoader variant={variant} />)
    expect(screen.getByRole('status')).toHaveAttribute('data-rvl-variant', shown)
  })

  it.each(['pencil', 'notebook', undefined])('with reduced motion every variant (%s) is the static card', (variant) => {
    stubMatchMedia(['(prefers-reduced-motion: reduce)'])
    const { container } = render(<RevisionLoader variant={variant} size={100} />)
    const card = container.querySelector('.rvl-static') as HTMLElement
    expect(card).not.toBeNull()
    expect(card).toHaveClass('rvl-fade')
    expect(card.style.width).toBe('100px')
    expect(card.style.height).toBe('72px')
    expect(container.querySelector('.rvl-fig')).toBeNull()
    expect(screen.getByRole('status')).toHaveClass('rvl-still')
  })

  it('a hidden page pauses the figure while the message timer keeps running', () => {
    vi.useFakeTimers()
    let state: DocumentVisibilityState = 'visible'
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state)
    render(<RevisionLoader />)
    const root = screen.getByRole('status')
    expect(root).not.toHaveAttribute('data-rvl-paused')
    state = 'hidden'
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'))
    })
    expect(root).toHaveAttribute('data-rvl-paused')
    const before = message()
    act(() => vi.advanceTimersByTime(MESSAGE_INTERVAL_MS))
    expect(message()).not.toBe(before)
  })
})
