// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { isMuted, MUTED_KEY, playAlarm, playBeep, setMuted } from './alertSound'

// A recording stand-in for the Web Audio API: every oscillator with its frequency, gain envelope,
// start and stop, and when the context was closed.
interface Tone {
  frequency: [number, number][]
  gain: [string, number, number][]
  start?: number
  stop?: number
  wired: boolean
}

let tones: Tone[] = []
let closedAt: number[] = []

class FakeContext {
  currentTime = 10
  destination = {}
  createOscillator() {
    const t: Tone = { frequency: [], gain: [], wired: false }
    tones.push(t)
    return {
      type: '',
      frequency: { setValueAtTime: (v: number, at: number) => t.frequency.push([v, at]) },
      connect: () => undefined,
      start: (at: number) => (t.start = at),
      stop: (at: number) => (t.stop = at),
      tone: t,
    }
  }
  createGain() {
    const t = tones[tones.length - 1]
    return {
      gain: {
        setValueAtTime: (v: number, at: number) => t.gain.push(['set', v, at]),
        exponentialRampToValueAtTime: (v: number, at: number) => t.gain.push(['ramp', v, at]),
      },
      connect: (to: unknown) => (t.wired = to === this.destination),
    }
  }
  close() {
    closedAt.push(Date.now())
    return Promise.resolve()
  }
}

const round = (n: number) => Math.round(n * 1000) / 1000

beforeEach(() => {
  tones = []
  closedAt = []
  vi.useFakeTimers({ now: 0 })
  vi.stubGlobal('AudioContext', FakeContext)
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  localStorage.clear()
})

describe('alertSound', () => {
  it('a beep is one 740 Hz tone rising to 0.3 in 20 ms and gone by 350 ms; the context closes at 450 ms', () => {
    playBeep()
    expect(tones).toHaveLength(1)
    const [t] = tones
    expect(t.frequency).toEqual([[740, 10]])
    expect(t.gain.map(([kind, v, at]) => [kind, v, round(at - 10)])).toEqual([
      ['set', 0.0001, 0],
      ['ramp', 0.3, 0.02],
      ['ramp', 0.0001, 0.35],
    ])
    expect([round(t.start! - 10), round(t.stop! - 10), t.wired]).toEqual([0, 0.36, true])
    vi.advanceTimersByTime(449)
    expect(closedAt).toEqual([])
    vi.advanceTimersByTime(1)
    expect(closedAt).toEqual([450])
  })

  it('the alarm plays three rounds of 880, 660, 880 Hz and closes 2,360 ms after the start', () => {
    playAlarm()
    expect(tones.map((t) => [t.frequency[0][0], round(t.start! - 10)])).toEqual([
      [880, 0],
      [660, 0.22],
      [880, 0.44],
      [880, 0.8],
      [660, 1.02],
      [880, 1.24],
      [880, 1.6],
      [660, 1.82],
      [880, 2.04],
    ])
    for (const t of tones) {
      const start = t.start!
      expect(t.gain.map(([kind, v, at]) => [kind, v, round(at - start)])).toEqual([
        ['set', 0.0001, 0],
        ['ramp', 0.35, 0.02],
        ['ramp', 0.0001, 0.2],
      ])
      expect(round(t.stop! - start)).toBe(0.21)
    }
    vi.advanceTimersByTime(2359)
    expect(closedAt).toEqual([])
    vi.advanceTimersByTime(1)
    expect(closedAt).toEqual([2360])
  })

  it('without audio support, or when the context fails, nothing plays and nothing throws', () => {
    vi.stubGlobal('AudioContext', undefined)
    expect(() => playAlarm()).not.toThrow()
    vi.stubGlobal('AudioContext', function Broken() {
      throw new Error('no device')
    })
    expect(() => playBeep()).not.toThrow()
    expect(tones).toEqual([])
  })

  it('the mute flag is "1" in browser storage; anything else, or a storage failure, is not muted', () => {
    setMuted(true)
    expect([localStorage.getItem(MUTED_KEY), isMuted()]).toEqual(['1', true])
    setMuted(false)
    expect(isMuted()).toBe(false)
    localStorage.setItem(MUTED_KEY, 'true')
    expect(isMuted()).toBe(false)
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    expect(isMuted()).toBe(false)
  })
})
