import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { movableClock, type MovableClock } from './clock'

const T0 = Date.parse('2026-03-01T10:00:00.000Z')

describe('movable clock', () => {
  let clock: MovableClock
  let pauses: number

  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(T0)
    pauses = 0
    clock = movableClock(async () => {
      pauses++
    })
  })

  afterEach(() => {
    vi.useRealTimers()
  })

  const at = () => clock.now() - T0

  it('fires the timers due within a move in the order of their deadlines, each at its deadline', async () => {
    const fired: [string, number][] = []
    clock.after(300, () => fired.push(['c', at()]))
    clock.after(100, () => fired.push(['a', at()]))
    clock.after(200, () => fired.push(['b1', at()]))
    clock.after(200, () => fired.push(['b2', at()]))
    clock.after(900, () => fired.push(['late', at()]))
    expect(await clock.advance(500)).toBe(T0 + 500)
    expect(fired).toEqual([
      ['a', 100],
      ['b1', 200],
      ['b2', 200],
      ['c', 300],
    ])
    // a turn of the page after each one
    expect(pauses).toBe(4)
    expect(clock.monotonic() - performance.now()).toBe(500)
  })

  it('fires a repeating timer once for every deadline a jump passes, then keeps its beat', async () => {
    const beats: number[] = []
    clock.every(1000, () => beats.push(at()))
    await clock.advance(3500)
    expect(beats).toEqual([1000, 2000, 3000])
    await clock.advance(499)
    expect(beats).toHaveLength(3)
    await clock.advance(1)
    expect(beats).toEqual([1000, 2000, 3000, 4000])
  })

  it('fires within the same move what a timer sets for a moment the move reaches', async () => {
    // the shape of a beat that re-arms itself for the next whole second
    const beats: number[] = []
    const beat = () => {
      beats.push(at())
      clock.after(1000 - (clock.now() % 1000), beat)
    }
    clock.after(250, beat)
    await clock.advance(3000)
    expect(beats).toEqual([250, 1000, 2000, 3000])
  })

  it('leaves out what is cancelled, also by a timer that fires earlier in the same move', async () => {
    const fired: string[] = []
    const cancelLater = clock.after(200, () => fired.push('later'))
    clock.after(100, () => {
      fired.push('first')
      cancelLater()
    })
    const cancelBeat = clock.every(50, () => fired.push('beat'))
    cancelBeat()
    cancelBeat()
    await clock.advance(1000)
    expect(fired).toEqual(['first'])
  })

  it('hands the timers still pending back to the page, measured from the moved time', async () => {
    const fired: number[] = []
    clock.after(5000, () => fired.push(at()))
    await clock.advance(3000)
    vi.advanceTimersByTime(1999)
    expect(fired).toEqual([])
    vi.advanceTimersByTime(1)
    expect(fired).toEqual([5000])
  })

  it('fires on the page timers alone when nothing moves it', () => {
    const beats: number[] = []
    clock.every(1000, () => beats.push(at()))
    vi.advanceTimersByTime(3000)
    expect(beats).toEqual([1000, 2000, 3000])
    expect(clock.now()).toBe(Date.now())
  })

  it('runs moves asked for together one after the other', async () => {
    const fired: number[] = []
    for (const ms of [100, 1100, 2100]) clock.after(ms, () => fired.push(at()))
    const [first, second] = await Promise.all([clock.advance(1000), clock.advance(1000)])
    expect([first - T0, second - T0]).toEqual([1000, 2000])
    expect(fired).toEqual([100, 1100])
  })

  it('goes on after a timer that throws, and the error still surfaces', async () => {
    const fired: string[] = []
    clock.after(100, () => {
      throw new Error('bad beat')
    })
    clock.after(200, () => fired.push('next'))
    await clock.advance(300)
    expect(fired).toEqual(['next'])
    expect(() => vi.runOnlyPendingTimers()).toThrow('bad beat')
  })
})
