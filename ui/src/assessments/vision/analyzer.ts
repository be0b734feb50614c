// Turns camera samples (frame statistics and detections) into debounced integrity events. Pure: the
// caller passes the time of each sample, so a test can script a whole exam.

import { frameHealth, type FrameHealth, type FrameStats } from './frameStats'
import type { AnalyzerSettings, TrackerTiming } from './settings'
import { eventConfidence, HysteresisTracker, round, type TrackerChange } from './tracker'
import type { Detection, DetectedObject, ObjectClass, Pose } from './types'

export interface VisionEvent {
  type: string
  detail: Record<string, unknown>
  confidence: number
}

export interface VisionSample {
  now: number
  stats: FrameStats
  detection: Detection
}

const EXTENDED_ABSENCE_ESCALATION_MS = 15_000

const HEALTH_EVENTS: [keyof FrameHealth, string][] = [
  ['dark', 'vision_frame_dark'],
  ['bright', 'vision_frame_bright'],
  ['blur', 'vision_frame_blur'],
  ['covered', 'vision_camera_covered'],
  ['frozen', 'vision_camera_frozen'],
]

type TimingKey = {
  [K in keyof AnalyzerSettings]: AnalyzerSettings[K] extends TrackerTiming ? K : never
}[keyof AnalyzerSettings]

type Direction = 'down' | 'up' | 'sideways'
const DIRECTIONS: Direction[] = ['down', 'up', 'sideways']

export class VisionAnalyzer {
  private readonly settings: AnalyzerSettings
  private readonly trackers = new Map<string, HysteresisTracker>()
  private faceEverSeen = false
  private absenceAfterFace = false
  private handEverSeen = false
  private lastPose: Pose | null = null
  private headDeltas: { t: number; delta: number }[] = []

  constructor(settings: AnalyzerSettings) {
    this.settings = settings
  }

  private tracker(key: string, timing: TimingKey): HysteresisTracker {
    let tracker = this.trackers.get(key)
    if (!tracker) {
      tracker = new HysteresisTracker(this.settings[timing], this.settings.stabilityWindowMs)
      this.trackers.set(key, tracker)
    }
    return tracker
  }

  observe(sample: VisionSample): VisionEvent[] {
    const events: VisionEvent[] = []
    const { now, stats, detection } = sample
    const emit = (
      type: string,
      detail: Record<string, unknown>,
      tracker: HysteresisTracker,
      quality: number,
      durationMs = tracker.heldMs(now),
      escalationMs?: number,
    ) => {
      events.push({
        type,
        detail,
        confidence: eventConfidence(type, quality, durationMs, tracker.stability(), escalationMs),
      })
    }

    // 1. Frame health, whatever the detector.
    const health = frameHealth(stats, this.settings.frame)
    for (const [flag, type] of HEALTH_EVENTS) {
      const tracker = this.tracker(`health:${flag}`, 'health')
      if (tracker.update(health[flag], now) === 'onset') {
        emit(
          type,
          {
            meanLuma: round(stats.meanLuma, 1),
            lumaStd: round(stats.lumaStd, 1),
            sharpness: round(stats.sharpness, 1),
            motion: stats.motion === null ? null : round(stats.motion, 2),
          },
          tracker,
          1,
        )
      }
    }
    if (detection.quality <= 0) return events
    const quality = detection.quality

    // 2. Objects and hands.
    const best = (cls: ObjectClass) =>
      detection.objects.filter((o) => o.cls === cls).sort((a, b) => b.score - a.score)[0] as DetectedObject | undefined
    const held = detection.objects.filter((o) => o.cls === 'phone' && o.inHand).sort((a, b) => b.score - a.score)[0]
    const inHand = this.tracker('phone:inHand', 'object')
    if (inHand.update(held !== undefined, now) === 'onset' && held) {
      emit('vision_phone_in_hand', { score: held.score, box: held.box }, inHand, Math.min(1, held.score + 0.3))
    }
    for (const cls of ['phone', 'screen', 'book'] as const) {
      const object = best(cls)
      const detected = this.tracker(`${cls}:detected`, 'object')
      // A phone already counted as held is not reported again as merely in view.
      const condition = object !== undefined && (cls !== 'phone' || !inHand.active)
      if (detected.update(condition, now) === 'onset' && object) {
        emit(
          `vision_${cls}_detected`,
          { score: object.score, box: object.box },
          detected,
          Math.min(1, object.score + 0.2),
        )
      }
      const presence = this.tracker(`${cls}:presence`, 'object')
      const change = presence.update(object !== undefined, now)
      if (change === 'onset' && object) emit(`vision_${cls}_appeared`, { score: object.score }, presence, quality)
      if (change === 'clear') {
        emit(
          `vision_${cls}_disappeared`,
          { durationMs: presence.lastDurationMs },
          presence,
          quality,
          presence.lastDurationMs,
        )
      }
    }
    const faceCount = detection.faces.length
    if (detection.hands.length > 0) this.handEverSeen = true
    if (this.handEverSeen) {
      const hidden = this.tracker('handsHidden', 'handsHidden')
      if (hidden.update(detection.hands.length === 0 && faceCount >= 1, now) === 'onset') {
        emit('vision_hands_hidden', { faceCount }, hidden, quality)
      }
    }

    // 3. Faces: absence and extra people.
    const lost = this.tracker('faceLost', 'faceLost')
    const lostChange = lost.update(faceCount === 0, now)
    if (lostChange === 'onset') {
      this.absenceAfterFace = this.faceEverSeen
      emit('vision_face_lost', { faceCount }, lost, quality)
    } else if (lostChange === 'sustain') {
      const durationMs = lost.heldMs(now)
      emit('vision_extended_absence', { durationMs }, lost, quality, durationMs, EXTENDED_ABSENCE_ESCALATION_MS)
    } else if (lostChange === 'clear' && this.absenceAfterFace) {
      emit('vision_face_returned', { faceCount, durationMs: lost.lastDurationMs }, lost, quality, lost.lastDurationMs)
    }
    if (faceCount > 0) this.faceEverSeen = true

    const personCount = detection.objects.filter((o) => o.cls === 'person').length
    const bothAgree = faceCount >= 2 && personCount >= 2
    const multi = this.tracker('multiFace', 'multiFace')
    const multiChange = multi.update(faceCount >= 2 || personCount >= 2, now)
    const multiQuality = bothAgree ? quality + 0.2 : quality
    if (multiChange === 'onset') {
      emit('vision_multiple_faces', { faceCount, personCount, bothAgree }, multi, multiQuality)
    } else if (multiChange === 'sustain') {
      const durationMs = multi.heldMs(now)
      emit('vision_multiple_faces_sustained', { faceCount, personCount, bothAgree, durationMs }, multi, multiQuality)
    } else if (multiChange === 'clear') {
      emit('vision_multiple_faces_cleared', { durationMs: multi.lastDurationMs }, multi, quality, multi.lastDurationMs)
    }

    // 4 and 5. Gaze and head movement, from the pose of a single face.
    const face = faceCount === 1 ? detection.faces[0] : null
    const pose = face?.pose ?? null
    if (pose) {
      const angles = { yaw: round(pose.yaw, 2), pitch: round(pose.pitch, 2) }
      const away = this.tracker('lookAway', 'lookAway')
      const direction = this.direction(pose)
      this.sustainable(away.update(direction !== null, now), (sustained) =>
        emit(
          sustained ? 'vision_looking_away_sustained' : 'vision_looking_away',
          this.withDuration(angles, away, now, sustained),
          away,
          quality,
        ),
      )
      for (const dir of DIRECTIONS) {
        const tracker = this.tracker(`look:${dir}`, 'lookAway')
        this.sustainable(tracker.update(direction === dir, now), (sustained) =>
          emit(
            `vision_looking_${dir}${sustained ? '_sustained' : ''}`,
            this.withDuration(angles, tracker, now, sustained),
            tracker,
            quality,
          ),
        )
      }
      const rate = this.headMoveRate(pose, now)
      const moving = this.tracker('headMove', 'headMove')
      if (moving.update(rate >= this.settings.headMoveRate, now) === 'onset') {
        emit('vision_head_movement', { rate: round(rate, 2) }, moving, quality)
      }
    } else {
      this.lastPose = null
      this.headDeltas = []
    }

    // 6. Framing of a single face.
    if (face) {
      const { box } = face
      const eps = this.settings.edgeEps
      const atEdge = box.x <= eps || box.y <= eps || box.x + box.width >= 1 - eps || box.y + box.height >= 1 - eps
      const partial = this.tracker('partial', 'partial')
      if (partial.update(atEdge, now) === 'onset') emit('vision_face_partial', { box }, partial, quality)
      const area = box.width * box.height
      const close = this.tracker('tooClose', 'framing')
      if (close.update(area >= this.settings.tooCloseArea, now) === 'onset') {
        emit('vision_face_too_close', { area: round(area, 2) }, close, quality)
      }
      const far = this.tracker('tooFar', 'framing')
      if (far.update(area <= this.settings.tooFarArea, now) === 'onset') {
        emit('vision_face_too_far', { area: round(area, 2) }, far, quality)
      }
    }
    return events
  }

  /** Where an off-screen gaze points, or null when the gaze is on the screen. */
  direction(pose: Pose): Direction | null {
    const a = Math.abs(pose.yaw) - this.settings.yawAwayAbs
    const b = Math.abs(pose.pitch) - this.settings.pitchAwayAbs
    if (a < 0 && b < 0) return null
    if (a >= b) return 'sideways'
    const down = this.settings.pitchDownIsPositive ? pose.pitch > 0 : pose.pitch < 0
    return down ? 'down' : 'up'
  }

  private sustainable(change: TrackerChange, emit: (sustained: boolean) => void) {
    if (change === 'onset') emit(false)
    else if (change === 'sustain') emit(true)
  }

  private withDuration(detail: Record<string, unknown>, tracker: HysteresisTracker, now: number, sustained: boolean) {
    return sustained ? { ...detail, durationMs: tracker.heldMs(now) } : detail
  }

  private headMoveRate(pose: Pose, now: number): number {
    const previous = this.lastPose
    this.lastPose = pose
    if (previous) {
      const delta =
        Math.abs(pose.yaw - previous.yaw) +
        Math.abs(pose.pitch - previous.pitch) +
        0.5 * Math.abs(pose.roll - previous.roll)
      this.headDeltas.push({ t: now, delta })
    }
    const windowMs = this.settings.headMoveWindowMs
    this.headDeltas = this.headDeltas.filter((d) => d.t > now - windowMs)
    const sum = this.headDeltas.reduce((total, d) => total + d.delta, 0)
    return sum / (windowMs / 1000)
  }
}
