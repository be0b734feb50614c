// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const { pulseClock, subscribeClock } = await import('./oaClock')

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve()
}

describe('page clock', () => {
  let warn: ReturnType<typeof vi.spyOn>
  const removers: (() => void)[] = []
  const subscribe = (beat: (now: number) => void) => {
    const remove = subscribeClock(beat)
    removers.push(remove)
    return remove
  }

  beforeEach(() => {
    bridge.reset()
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-01-01T00:00:00.250Z'))
    warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
  })

  afterEach(() => {
    for (const remove of removers.splice(0)) remove()
    vi.useRealTimers()
    warn.mockRestore()
  })

  it('beats on whole seconds, with the start refused and warned about once', async () => {
    const beats: number[] = []
    subscribe((now) => beats.push(now % 1000))
    await flush()
    vi.advanceTimersByTime(749)
    expect(beats).toEqual([])
    vi.advanceTimersByTime(1)
    expect(beats).toEqual([0])
    vi.advanceTimersByTime(3000)
    expect(beats).toEqual([0, 0, 0, 0])
    expect(warn).toHaveBeenCalledTimes(1)
    expect(warn.mock.calls[0][0]).toBe('[oaClock] native tick unavailable, using timers only:')
    // The listener stays while installed, even though the start was refused.
    expect(bridge.listening('oa://tick')).toBe(1)
  })

  it('catches up at once on focus, visibility and pulses, and re-aligns', async () => {
    const beats: number[] = []
    subscribe((now) => beats.push(now))
    await flush()
    vi.advanceTimersByTime(400) // 0.650
    window.dispatchEvent(new Event('focus'))
    pulseClock()
    document.dispatchEvent(new Event('visibilitychange'))
    expect(beats).toHaveLength(3)
    vi.advanceTimersByTime(350) // the next whole second: one beat, not one per re-arm
    expect(beats).toHaveLength(4)
    expect(beats[3] % 1000).toBe(0)
  })

  it('keeps the other subscribers going when one throws', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const seen: number[] = []
    subscribe(() => {
      throw new Error('bad')
    })
    subscribe((now) => seen.push(now))
    pulseClock()
    expect(seen).toHaveLength(1)
    expect(error).toHaveBeenCalledWith('[oaClock] subscriber threw:', expect.any(Error))
    error.mockRestore()
  })

  it('uses native ticks when allowed and stops them with the last subscriber', async () => {
    bridge.on('oa_clock_start', () => null)
    bridge.on('oa_clock_stop', () => null)
    const beats: number[] = []
    const remove = subscribe((now) => beats.push(now))
    await flush()
    expect(bridge.calls('oa_clock_start')).toHaveLength(1)
    bridge.emit('oa://tick', Date.now())
    expect(beats).toHaveLength(1)
    remove()
    expect(bridge.listening('oa://tick')).toBe(0)
    expect(bridge.calls('oa_clock_stop')).toHaveLength(1)
    vi.advanceTimersByTime(5000)
    expect(beats).toHaveLength(1)
  })

  it('drops the listener and never starts when the last subscriber leaves during the start', async () => {
    bridge.on('oa_clock_start', () => null)
    const remove = subscribe(() => {})
    remove()
    await flush()
    expect(bridge.listening('oa://tick')).toBe(0)
    expect(bridge.calls('oa_clock_start')).toHaveLength(0)
  })
})
