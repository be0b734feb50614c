import { describe, expect, it } from 'vitest'

import { VisionAnalyzer, type VisionEvent } from './analyzer'
import type { FrameStats } from './frameStats'
import { analyzerSettings, DEFAULT_ANALYZER_SETTINGS } from './settings'
import type { Box, Detection, DetectedFace, DetectedObject, DetectedHand } from './types'

const HEALTHY: FrameStats = { meanLuma: 120, lumaStd: 40, sharpness: 300, motion: 4 }
const STEP_MS = 100
const centred: Box = { x: 0.35, y: 0.3, width: 0.3, height: 0.4 }
const face = (pose: DetectedFace['pose'] = { yaw: 0, pitch: 0, roll: 0 }, box = centred): DetectedFace => ({
  box,
  score: 1,
  pose,
})
const seen = (parts: Partial<Detection> = {}): Detection => ({
  faces: [],
  objects: [],
  hands: [],
  quality: 1,
  ...parts,
})
const oneFace = (pose?: DetectedFace['pose']) => seen({ faces: [face(pose)] })
const noFace = seen()
const hand: DetectedHand = { box: { x: 0.6, y: 0.6, width: 0.1, height: 0.1 }, center: { x: 0.65, y: 0.65 } }
const phone = (inHand: boolean): DetectedObject => ({
  cls: 'phone',
  score: 0.8,
  box: { x: 0.6, y: 0.55, width: 0.1, height: 0.2 },
  inHand,
})

interface Segment {
  ms: number
  detection: Detection
  stats?: FrameStats
}

/** Feeds the segments one after another, a sample every 100 ms; answers the events with their times. */
function run(segments: Segment[], analyzer = new VisionAnalyzer(DEFAULT_ANALYZER_SETTINGS)) {
  const out: (VisionEvent & { at: number })[] = []
  let now = 0
  for (const segment of segments) {
    const end = now + segment.ms
    for (; now < end; now += STEP_MS) {
      for (const event of analyzer.observe({ now, stats: segment.stats ?? HEALTHY, detection: segment.detection })) {
        out.push({ ...event, at: now })
      }
    }
  }
  return out
}
const types = (events: VisionEvent[]) => events.map((e) => e.type)

describe('face presence', () => {
  it.each([
    [1000, []],
    [2000, ['vision_face_lost']],
    [16_500, ['vision_face_lost', 'vision_extended_absence']],
  ])('a face hidden for %i ms gives %j', (hiddenMs, expected) => {
    const events = run([
      { ms: 3000, detection: oneFace() },
      { ms: hiddenMs, detection: noFace },
    ])
    expect(types(events)).toEqual(expected)
  })

  it('reports the return once the face has been back 0.9 s, with the length of the absence', () => {
    const away = [
      { ms: 3000, detection: oneFace() },
      { ms: 5000, detection: noFace },
    ]
    expect(types(run([...away, { ms: 800, detection: oneFace() }]))).toEqual(['vision_face_lost'])
    const events = run([...away, { ms: 1000, detection: oneFace() }])
    expect(types(events)).toEqual(['vision_face_lost', 'vision_face_returned'])
    expect(events[1].detail).toEqual({ faceCount: 1, durationMs: 5000 })
  })

  it('does not call a first appearance a return', () => {
    const events = run([
      { ms: 3000, detection: noFace },
      { ms: 3000, detection: oneFace() },
    ])
    expect(types(events)).toEqual(['vision_face_lost'])
  })

  it('counts an absence from the frame it began, so the sustained kind carries its whole length', () => {
    const events = run([
      { ms: 1000, detection: oneFace() },
      { ms: 15_500, detection: noFace },
    ])
    const extended = events.find((e) => e.type === 'vision_extended_absence')!
    expect(extended.at - 1000).toBe(15_000)
    expect(extended.detail).toEqual({ durationMs: 15_000 })
  })

  it('watches no face while no detector ran, but still the frame health', () => {
    const blind = seen({ quality: 0 })
    const dark: FrameStats = { meanLuma: 10, lumaStd: 8, sharpness: 60, motion: 2 }
    const events = run([{ ms: 20_000, detection: blind, stats: dark }])
    expect(types(events)).toEqual(['vision_frame_dark'])
    expect(events[0].detail).toEqual({ meanLuma: 10, lumaStd: 8, sharpness: 60, motion: 2 })
  })
})

describe('frame health', () => {
  it.each<[string, FrameStats, string[]]>([
    [
      'a uniform frame',
      { meanLuma: 128, lumaStd: 2, sharpness: 0.4, motion: 0.1 },
      ['vision_frame_blur', 'vision_camera_covered', 'vision_camera_frozen'],
    ],
    ['a blown-out frame', { meanLuma: 250, lumaStd: 10, sharpness: 90, motion: 3 }, ['vision_frame_bright']],
    ['a first frame without motion', { meanLuma: 120, lumaStd: 40, sharpness: 300, motion: null }, []],
  ])('%s gives its events after 2.5 s, not before', (_name, stats, expected) => {
    expect(types(run([{ ms: 2400, detection: oneFace(), stats }]))).toEqual([])
    expect(types(run([{ ms: 2600, detection: oneFace(), stats }]))).toEqual(expected)
  })

  it('takes its limits from the policy, one by one', () => {
    const analyzer = new VisionAnalyzer(analyzerSettings({ aggregator: { frame: { darkLuma: 130 } } }))
    expect(types(run([{ ms: 3000, detection: oneFace() }], analyzer))).toEqual(['vision_frame_dark'])
  })
})

describe('devices', () => {
  it('reports a held phone as in hand, not as merely in view', () => {
    const events = run([{ ms: 4000, detection: seen({ faces: [face()], hands: [hand], objects: [phone(true)] }) }])
    expect(types(events)).toEqual(['vision_phone_in_hand', 'vision_phone_appeared'])
    expect(events[0].detail).toEqual({ score: 0.8, box: phone(true).box })
  })

  it('reports a phone lying in view, and its leaving with how long it was there', () => {
    const events = run([
      { ms: 4000, detection: seen({ faces: [face()], objects: [phone(false)] }) },
      { ms: 3500, detection: oneFace() },
    ])
    expect(types(events)).toEqual(['vision_phone_detected', 'vision_phone_appeared', 'vision_phone_disappeared'])
    expect(events[2].detail).toEqual({ durationMs: 4000 })
  })

  it('notices hands leaving the frame only once hands were seen', () => {
    expect(types(run([{ ms: 6000, detection: oneFace() }]))).toEqual([])
    const events = run([
      { ms: 1000, detection: seen({ faces: [face()], hands: [hand] }) },
      { ms: 4500, detection: oneFace() },
    ])
    expect(types(events)).toEqual(['vision_hands_hidden'])
  })

  it('counts a second person seen as a face and as a person, and reports it gone', () => {
    const person = (x: number): DetectedObject => ({
      cls: 'person',
      score: 0.9,
      box: { x, y: 0.2, width: 0.3, height: 0.7 },
    })
    const two = seen({
      faces: [face(), face(null, { x: 0.05, y: 0.3, width: 0.2, height: 0.3 })],
      objects: [person(0), person(0.5)],
    })
    const events = run([
      { ms: 11_000, detection: two },
      { ms: 2000, detection: oneFace() },
    ])
    expect(types(events)).toEqual([
      'vision_multiple_faces',
      'vision_multiple_faces_sustained',
      'vision_multiple_faces_cleared',
    ])
    expect(events[0].detail).toEqual({ faceCount: 2, personCount: 2, bothAgree: true })
    expect(events[1].detail).toMatchObject({ durationMs: 8000 })
  })
})

describe('gaze', () => {
  it.each([
    [0.7, 0.1, ['vision_looking_away', 'vision_looking_sideways']],
    [-0.7, 0.1, ['vision_looking_away', 'vision_looking_sideways']],
    [0.2, 0.9, ['vision_looking_away', 'vision_looking_down']],
    [0.2, -0.9, ['vision_looking_away', 'vision_looking_up']],
    [0.5, 0.5, []],
  ])('yaw %f and pitch %f give %j', (yaw, pitch, expected) => {
    expect(types(run([{ ms: 2500, detection: oneFace({ yaw, pitch, roll: 0 }) }]))).toEqual(expected)
  })

  it('reads a pitch below zero as down when the camera says so', () => {
    const settings = { ...DEFAULT_ANALYZER_SETTINGS, pitchDownIsPositive: false }
    const events = run(
      [{ ms: 2500, detection: oneFace({ yaw: 0, pitch: -0.9, roll: 0 }) }],
      new VisionAnalyzer(settings),
    )
    expect(types(events)).toEqual(['vision_looking_away', 'vision_looking_down'])
  })

  it('adds the sustained kinds after 9 s', () => {
    const events = run([{ ms: 9500, detection: oneFace({ yaw: 0.2, pitch: 0.9, roll: 0 }) }])
    expect(types(events)).toEqual([
      'vision_looking_away',
      'vision_looking_down',
      'vision_looking_away_sustained',
      'vision_looking_down_sustained',
    ])
  })

  it('tells a head scanning around from a steady one', () => {
    let flip = 1
    const analyzer = new VisionAnalyzer(DEFAULT_ANALYZER_SETTINGS)
    const events: string[] = []
    for (let now = 0; now < 5000; now += STEP_MS) {
      flip = -flip
      const detection = oneFace({ yaw: 0.3 * flip, pitch: 0, roll: 0 })
      events.push(...types(analyzer.observe({ now, stats: HEALTHY, detection })))
    }
    expect(events).toEqual(['vision_head_movement'])
    expect(types(run([{ ms: 5000, detection: oneFace({ yaw: 0.3, pitch: 0, roll: 0 }) }]))).toEqual([])
  })
})

describe('framing', () => {
  it.each<[string, Box, string[]]>([
    ['at the left edge', { x: 0.02, y: 0.3, width: 0.3, height: 0.4 }, ['vision_face_partial']],
    ['filling the frame', { x: 0.1, y: 0.1, width: 0.8, height: 0.8 }, ['vision_face_too_close']],
    ['far away', { x: 0.45, y: 0.45, width: 0.1, height: 0.1 }, ['vision_face_too_far']],
    ['well placed', centred, []],
  ])('a face %s', (_name, box, expected) => {
    const events = run([{ ms: 3500, detection: seen({ faces: [face(undefined, box)] }) }])
    expect(types(events)).toEqual(expected)
  })
})

describe('confidence of an event', () => {
  it('grows with the detection quality and the tracker steadiness', () => {
    const [inHand] = run([{ ms: 4000, detection: seen({ faces: [face()], hands: [hand], objects: [phone(true)] }) }])
    // 0.85 × (0.55 + 0.45 × min(1, 0.8 + 0.3)) × (1 + 0.3 × 2500 / 8000) × (0.6 + 0.4 × 1)
    expect(inHand.confidence).toBe(0.93)
    const [lost] = run([
      { ms: 1000, detection: oneFace() },
      { ms: 2000, detection: noFace },
    ])
    // 0.6 × 1 × (1 + 0.3 × 1500 / 8000) × (0.6 + 0.4 × 16/26): the window still holds 10 samples with a face
    expect(lost.confidence).toBe(0.54)
  })
})
