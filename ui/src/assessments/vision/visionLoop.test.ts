import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import {
  FakePermission,
  fakeEnvironment,
  flatFrames,
  scriptedDetector,
  type FakeEnvironmentOptions,
} from './fakeCamera'
import type { Detection, DetectedFace } from './types'
import { VisionLoop, type VisionState } from './visionLoop'

const T0 = Date.UTC(2026, 0, 1, 9)
const face: DetectedFace = { box: { x: 0.35, y: 0.3, width: 0.3, height: 0.4 }, score: 1, pose: null }
const oneFace: Detection = { faces: [face], objects: [], hands: [], quality: 1 }
const noFace: Detection = { faces: [], objects: [], hands: [], quality: 1 }
const twoFaces: Detection = { ...oneFace, faces: [face, { ...face, box: { ...face.box, x: 0.05 } }] }

function setUp(vision: Record<string, unknown> = {}, options: FakeEnvironmentOptions = {}) {
  const fake = fakeEnvironment(options)
  const reports: {
    type: string
    detail: Record<string, unknown>
    confidence: number
    evidence: Uint8Array | null
    at: number
  }[] = []
  const states: VisionState[] = []
  const loop = new VisionLoop({ enabled: true, ...vision }, fake.env, {
    report: (type, detail, confidence, evidence) =>
      reports.push({ type, detail, confidence, evidence, at: Date.now() - T0 }),
    onState: (state) => states.push(state),
  })
  return { ...fake, loop, reports, states, statuses: () => states.map((s) => s.status) }
}
const typesOf = (reports: { type: string }[]) => reports.map((r) => r.type)
const sampleTimes = (detector: ReturnType<typeof scriptedDetector>) =>
  vi.mocked(detector.detect).mock.calls.map(([, now]) => now - T0)

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(T0)
})
afterEach(() => vi.useRealTimers())

describe('camera loop', () => {
  it('opens the camera, says which detector runs and samples soon after', async () => {
    const detector = scriptedDetector(() => oneFace)
    const { env, loop, log, videos, statuses } = setUp({}, { detector })
    loop.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(env.getUserMedia).toHaveBeenCalledWith({
      video: { width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 10 } },
      audio: false,
    })
    expect(videos[0]).toMatchObject({ muted: true, playsInline: true })
    expect(env.frameReader).toHaveBeenCalledWith(160, 120)
    expect(log.info).toHaveBeenCalledWith('[vision] backend=scripted objectDetection=true camera=1280x720')
    expect(statuses()).toEqual(['starting', 'running'])
    await vi.advanceTimersByTimeAsync(1800)
    expect(sampleTimes(detector)).toEqual([280, 780, 1280, 1780])
  })

  it('samples faster while it does not see exactly one face, and says when it sees none', async () => {
    let script: Detection = noFace
    const detector = scriptedDetector(() => script)
    const { loop, statuses, states } = setUp({}, { detector })
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    expect(sampleTimes(detector)).toEqual([280, 560, 840])
    expect(statuses().at(-1)).toBe('noface')
    script = twoFaces
    await vi.advanceTimersByTimeAsync(300)
    expect(statuses().at(-1)).toBe('running')
    expect(states.at(-1)).toMatchObject({ backendName: 'scripted', faceCapable: true })
  })

  it('falls back to health-only monitoring with the null detector', async () => {
    const { loop, log, states } = setUp(
      {},
      { chooseDetector: async () => (await import('./detectors')).nullDetector() },
    )
    loop.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(log.info).toHaveBeenCalledWith('[vision] backend=none objectDetection=false camera=1280x720')
    expect(log.warn).toHaveBeenCalledWith(
      '[vision] no face-detection backend available — camera-health monitoring only.',
    )
    expect(states.at(-1)).toEqual({ status: 'running', backendName: 'none', faceCapable: false })
  })

  it.each([
    ['a condition confirmed after the warm-up is reported', {}, ['vision_camera_covered']],
    ['a condition confirmed during the warm-up is not', { aggregator: { health: { enter: 1000 } } }, []],
  ])('%s', async (_name, vision, expected) => {
    const { loop, reports } = setUp(vision, { frames: flatFrames(), detector: scriptedDetector(() => oneFace) })
    loop.start()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(typesOf(reports).filter((t) => t === 'vision_camera_covered')).toEqual(expected)
  })

  it.each([
    ['off', { captureEvidence: false }, 0, null],
    ['on', { captureEvidence: true }, 1, new Uint8Array([0xff, 0xd8, 0xff])],
  ])('takes an evidence image only with capture %s', async (_name, vision, captures, evidence) => {
    const { env, loop, reports } = setUp(vision, { detector: scriptedDetector(() => twoFaces) })
    loop.start()
    await vi.advanceTimersByTimeAsync(4000)
    const multi = reports.filter((r) => r.type === 'vision_multiple_faces')
    expect(multi).toHaveLength(1)
    expect(multi[0].evidence).toEqual(evidence)
    expect(env.captureEvidence).toHaveBeenCalledTimes(captures)
  })

  it('reports the event without an image when the capture fails', async () => {
    const { env, loop, reports, log } = setUp({ captureEvidence: true }, { detector: scriptedDetector(() => twoFaces) })
    env.captureEvidence.mockRejectedValue(new Error('no frame'))
    loop.start()
    await vi.advanceTimersByTimeAsync(4000)
    expect(reports.find((r) => r.type === 'vision_multiple_faces')?.evidence).toBeNull()
    expect(log.warn).toHaveBeenCalledWith('[vision] evidence capture failed:', expect.any(Error))
  })

  it('keeps sampling after a failed sample, and takes a failed detection as none', async () => {
    let calls = 0
    const frames = flatFrames()
    const detector = scriptedDetector(() => oneFace)
    vi.mocked(detector.detect).mockRejectedValueOnce(new Error('lost context'))
    const { loop, log, statuses } = setUp(
      {},
      {
        detector,
        frames: () => {
          if (++calls === 2) throw new Error('draw failed')
          return frames()
        },
      },
    )
    loop.start()
    await vi.advanceTimersByTimeAsync(2000)
    expect(log.warn).toHaveBeenCalledWith('[vision] tick failed:', expect.any(Error))
    expect(vi.mocked(detector.detect).mock.calls.length).toBeGreaterThanOrEqual(3)
    expect(statuses()).not.toContain('noface')
  })
})

describe('a lost camera', () => {
  it('is reported and reopened up to 5 times, 3 s apart', async () => {
    const { env, loop, reports, streams, statuses } = setUp()
    loop.start()
    await vi.advanceTimersByTimeAsync(0)
    const opened: number[] = []
    // Each camera ends 1 s after it opened.
    for (let round = 0; round < 8; round++) {
      await vi.advanceTimersByTimeAsync(1000)
      if (streams.length > opened.length) opened.push(Date.now() - T0)
      streams.at(-1)!.track.end()
      await vi.advanceTimersByTimeAsync(3000)
    }
    expect(env.getUserMedia).toHaveBeenCalledTimes(6)
    expect(typesOf(reports)).toEqual(Array(6).fill('vision_camera_disconnected'))
    expect(reports.map((r) => r.at)).toEqual([1000, 5000, 9000, 13_000, 17_000, 21_000])
    expect(streams.every((s) => s.track.stop.mock.calls.length > 0)).toBe(true)
    expect(statuses().at(-1)).toBe('disconnected')
  })

  it('keeps trying while the device is gone, then gives up as unavailable', async () => {
    const { env, loop, reports, statuses, streams, device } = setUp()
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    device.plugged = false
    streams[0].track.end()
    await vi.advanceTimersByTimeAsync(20_000)
    expect(env.getUserMedia).toHaveBeenCalledTimes(6)
    expect(typesOf(reports)).toEqual(['vision_camera_disconnected', 'vision_camera_unavailable'])
    expect(reports[1]).toMatchObject({ detail: { reason: 'NotFoundError' }, at: 16_000 })
    expect(statuses().at(-1)).toBe('unavailable')
  })

  it('comes back when the device returns before the retries run out', async () => {
    const { loop, streams, statuses, device } = setUp({}, { detector: scriptedDetector(() => oneFace) })
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    device.plugged = false
    streams[0].track.end()
    await vi.advanceTimersByTimeAsync(7000)
    device.plugged = true
    await vi.advanceTimersByTimeAsync(3000)
    expect(streams).toHaveLength(2)
    expect(statuses().at(-1)).toBe('running')
  })

  it('keeps the detector it chose: the models load once, and go at the stop', async () => {
    const detector = scriptedDetector(() => oneFace)
    const chooseDetector = vi.fn(async () => detector)
    const { loop, streams, statuses } = setUp({}, { chooseDetector })
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    streams[0].track.end()
    await vi.advanceTimersByTimeAsync(4000)
    expect(streams).toHaveLength(2)
    expect(statuses().at(-1)).toBe('running')
    expect(chooseDetector).toHaveBeenCalledTimes(1)
    expect(detector.close).not.toHaveBeenCalled()
    const samples = vi.mocked(detector.detect).mock.calls.length
    await vi.advanceTimersByTimeAsync(1000)
    expect(vi.mocked(detector.detect).mock.calls.length).toBeGreaterThan(samples)
    loop.stop()
    await vi.advanceTimersByTimeAsync(0)
    expect(detector.close).toHaveBeenCalledTimes(1)
  })

  it('is noticed when the page becomes visible again', async () => {
    const { loop, reports, streams, visibility } = setUp()
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    streams[0].track.readyState = 'ended'
    visibility.dispatchEvent(new Event('visibilitychange'))
    expect(typesOf(reports)).toEqual(['vision_camera_disconnected'])
    expect(reports[0].confidence).toBe(0.85)
  })
})

describe('camera access', () => {
  it.each([
    ['NotAllowedError', 'vision_camera_permission_revoked', { reason: 'NotAllowedError' }],
    ['SecurityError', 'vision_camera_permission_revoked', { reason: 'SecurityError' }],
    ['NotReadableError', 'vision_camera_unavailable', { reason: 'NotReadableError' }],
    ['', 'vision_camera_unavailable', { reason: 'error' }],
  ])('refused with "%s" reports %s and leaves the camera alone', async (name, type, detail) => {
    const { loop, reports, statuses } = setUp(
      {},
      {
        getUserMedia: async () => {
          throw Object.assign(new Error('refused'), { name })
        },
      },
    )
    loop.start()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(reports).toEqual([expect.objectContaining({ type, detail })])
    expect(statuses()).toEqual(['starting', 'unavailable'])
  })

  it('stops the camera when its permission turns to denied', async () => {
    const permission = new FakePermission()
    const detector = scriptedDetector(() => oneFace)
    const { loop, reports, streams, statuses } = setUp({}, { permission, detector })
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    permission.change('prompt')
    expect(reports).toEqual([])
    permission.change('denied')
    const samples = vi.mocked(detector.detect).mock.calls.length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(typesOf(reports)).toEqual(['vision_camera_permission_revoked'])
    expect(reports[0].confidence).toBe(0.9)
    expect(streams[0].track.stop).toHaveBeenCalled()
    expect(statuses().at(-1)).toBe('unavailable')
    expect(vi.mocked(detector.detect).mock.calls.length).toBe(samples)
  })
})

describe('stopping', () => {
  it('releases the camera and the detector and samples no more', async () => {
    const detector = scriptedDetector(() => oneFace)
    const permission = new FakePermission()
    const { loop, streams, statuses, reports } = setUp({}, { detector, permission })
    loop.start()
    await vi.advanceTimersByTimeAsync(1000)
    loop.stop()
    const samples = vi.mocked(detector.detect).mock.calls.length
    await vi.advanceTimersByTimeAsync(5000)
    permission.change('denied')
    expect(vi.mocked(detector.detect).mock.calls.length).toBe(samples)
    expect(streams[0].track.stop).toHaveBeenCalled()
    expect(detector.close).toHaveBeenCalled()
    expect(statuses().at(-1)).toBe('off')
    expect(reports).toEqual([])
  })

  it('lets go of a camera that opens after the stop', async () => {
    let open: () => void = () => {}
    const { fakeStream } = await import('./fakeCamera')
    const made = fakeStream()
    const { loop } = setUp(
      {},
      { getUserMedia: () => new Promise<MediaStream>((resolve) => (open = () => resolve(made.stream))) },
    )
    loop.start()
    await vi.advanceTimersByTimeAsync(0)
    loop.stop()
    open()
    await vi.advanceTimersByTimeAsync(0)
    expect(made.track.stop).toHaveBeenCalled()
  })
})
