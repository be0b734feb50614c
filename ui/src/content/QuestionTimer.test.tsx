import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { formatElapsed, QuestionTimer, timerKey } from './QuestionTimer'

beforeEach(() => localStorage.clear())
afterEach(() => vi.useRealTimers())

describe('QuestionTimer', () => {
  it.each([
    [0, '00:00'],
    [59_999, '00:59'],
    [3_599_000, '59:59'],
    [3_600_000, '1:00:00'],
    [36_061_000, '10:01:01'],
  ])('%i ms reads %s', (ms, text) => expect(formatElapsed(ms)).toBe(text))

  it('keeps counting across an hour the app was closed', () => {
    const start = new Date('2026-01-01T10:00:00Z').getTime()
    localStorage.setItem(
      timerKey('dsa', 'two-sum'),
      JSON.stringify({ elapsedMs: 5000, running: true, startedAt: start }),
    )
    vi.useFakeTimers({ now: start + 3600_000 })
    render(<QuestionTimer section="dsa" slug="two-sum" />)
    expect(screen.getByText('1:00:05')).toBeInTheDocument()
  })

  it('starts, pauses into elapsed time and resets; questions keep separate timers', async () => {
    const user = userEvent.setup()
    const { rerender } = render(<QuestionTimer section="dsa" slug="a" />)
    await user.click(screen.getByTitle('Start timer for this problem'))
    expect(JSON.parse(localStorage.getItem('quarn:timer:dsa:a')!)).toMatchObject({ running: true })
    await user.click(screen.getByTitle('Pause'))
    expect(screen.getByTitle('Resume')).toBeInTheDocument()
    expect(JSON.parse(localStorage.getItem('quarn:timer:dsa:a')!)).toMatchObject({ running: false, startedAt: 0 })
    rerender(<QuestionTimer section="dsa" slug="b" />)
    expect(screen.getByTitle('Start timer for this problem')).toBeInTheDocument()
    rerender(<QuestionTimer section="dsa" slug="a" />)
    await user.click(screen.getByTitle('Reset timer'))
    expect(JSON.parse(localStorage.getItem('quarn:timer:dsa:a')!)).toEqual({
      elapsedMs: 0,
      running: false,
      startedAt: 0,
    })
  })

  it('unreadable records count as zero', () => {
    localStorage.setItem(timerKey(null, null), '{"elapsedMs":"x","running":true,"startedAt":null}')
    render(<QuestionTimer />)
    expect(timerKey(null, null)).toBe('quarn:timer:dsa:unknown')
    expect(screen.queryByTitle('Start timer for this problem')).toBeNull()
  })
})
