import { describe, expect, it } from 'vitest'

import { eventConfidence, HysteresisTracker, type TrackerChange } from './tracker'

/** Feeds [time, condition] samples; answers the non-null changes with their times. */
function feed(tracker: HysteresisTracker, samples: [number, boolean][]) {
  const out: [number, TrackerChange][] = []
  for (const [t, condition] of samples) {
    const change = tracker.update(condition, t)
    if (change) out.push([t, change])
  }
  return out
}
const every = (from: number, to: number, step: number, condition: boolean): [number, boolean][] =>
  Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => [from + i * step, condition])

describe('hysteresis tracker', () => {
  it('commits once the condition held for the enter time, and clears after the exit time', () => {
    const tracker = new HysteresisTracker({ enter: 1000, exit: 500 }, 4000)
    const changes = feed(tracker, [...every(0, 1500, 250, true), ...every(1750, 2500, 250, false)])
    expect(changes).toEqual([
      [1000, 'onset'],
      [2250, 'clear'],
    ])
    expect(tracker.lastDurationMs).toBe(1750)
  })

  it('restarts the wait when the condition flickers back', () => {
    const tracker = new HysteresisTracker({ enter: 1000, exit: 500 }, 4000)
    const changes = feed(tracker, [...every(0, 750, 250, true), [1000, false], ...every(1250, 2250, 250, true)])
    expect(changes).toEqual([[2250, 'onset']])
  })

  it('answers sustain once when the spell lasted the sustain time', () => {
    const tracker = new HysteresisTracker({ enter: 500, exit: 500, sustain: 2000 }, 4000)
    const changes = feed(tracker, every(0, 6000, 250, true))
    expect(changes).toEqual([
      [500, 'onset'],
      [2000, 'sustain'],
    ])
  })

  it('measures stability as the share of recent samples that agree with the committed state', () => {
    const tracker = new HysteresisTracker({ enter: 0, exit: 10_000 }, 1000)
    expect(tracker.stability()).toBe(1)
    feed(tracker, [
      [0, true],
      [500, false],
      [1000, false],
      [1500, true],
    ])
    // the window keeps 500, 1000 and 1500; the state is still true
    expect(tracker.stability()).toBeCloseTo(1 / 3, 6)
  })
})

describe('event confidence', () => {
  it.each([
    ['a catalogue kind at full quality, steady and long', 'vision_face_lost', 1, 8000, 1, 0.78],
    ['the catalogue kind at its weakest', 'vision_looking_up', 0, 0, 0, 0.12],
    ['an unknown kind', 'vision_something_else', 1, 0, 1, 0.5],
    ['a strong kind, capped', 'vision_phone_in_hand', 1, 20_000, 1, 0.97],
    ['quality and stability out of range', 'vision_phone_in_hand', 3, 8000, 5, 0.97],
    ['a negative quality counted as none', 'vision_face_lost', -2, 0, 1, 0.33],
  ])('%s', (_name, type, quality, durationMs, stability, expected) => {
    expect(eventConfidence(type, quality, durationMs, stability)).toBe(expected)
  })
})
