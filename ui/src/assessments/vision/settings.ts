// Tuning of the webcam proctoring. Every value has a default; a policy's `vision` settings may
// change the sampling keys directly and the analyser's under `aggregator` (the frame limits under
// `aggregator.frame`, one by one).

import { asRecord } from '@/core/record'
import { DEFAULT_FRAME_THRESHOLDS, type FrameThresholds } from './frameStats'

export interface TrackerTiming {
  enter: number
  exit: number
  sustain?: number
}

export interface AnalyzerSettings {
  faceLost: TrackerTiming
  multiFace: TrackerTiming
  /** Also the timing of the looking-down, -up and -sideways trackers. */
  lookAway: TrackerTiming
  partial: TrackerTiming
  framing: TrackerTiming
  health: TrackerTiming
  headMove: TrackerTiming
  object: TrackerTiming
  handsHidden: TrackerTiming
  yawAwayAbs: number
  pitchAwayAbs: number
  pitchDownIsPositive: boolean
  edgeEps: number
  tooCloseArea: number
  tooFarArea: number
  stabilityWindowMs: number
  headMoveRate: number
  headMoveWindowMs: number
  frame: FrameThresholds
}

export const DEFAULT_ANALYZER_SETTINGS: AnalyzerSettings = {
  faceLost: { enter: 1500, exit: 900, sustain: 15_000 },
  multiFace: { enter: 2500, exit: 1500, sustain: 8000 },
  lookAway: { enter: 2000, exit: 1500, sustain: 9000 },
  partial: { enter: 2000, exit: 1500 },
  framing: { enter: 3000, exit: 2000 },
  health: { enter: 2500, exit: 2500 },
  headMove: { enter: 1500, exit: 2500 },
  object: { enter: 2500, exit: 3000 },
  handsHidden: { enter: 4000, exit: 2000 },
  yawAwayAbs: 0.55,
  pitchAwayAbs: 0.6,
  pitchDownIsPositive: true,
  edgeEps: 0.04,
  tooCloseArea: 0.55,
  tooFarArea: 0.02,
  stabilityWindowMs: 4000,
  headMoveRate: 1.6,
  headMoveWindowMs: 2500,
  frame: DEFAULT_FRAME_THRESHOLDS,
}

export interface SamplingSettings {
  sampleMs: number
  fastSampleMs: number
  downscale: { width: number; height: number }
  reacquireMs: number
  maxReacquire: number
  warmupMs: number
  camera: { width: number; height: number; fps: number }
  captureEvidence: boolean
}

export const DEFAULT_SAMPLING: SamplingSettings = {
  sampleMs: 500,
  fastSampleMs: 280,
  downscale: { width: 160, height: 120 },
  reacquireMs: 3000,
  maxReacquire: 5,
  warmupMs: 2500,
  camera: { width: 1920, height: 1080, fps: 10 },
  captureEvidence: false,
}

// A value of the default's type replaces it; a record is merged field by field, so a policy that
// names only `enter` keeps the default `exit`, and a tracker timing may gain a `sustain`. Unknown keys
// and values of another type are ignored.
function overlay<T extends object>(base: T, changes: unknown): T {
  const record = asRecord(changes)
  if (!record) return base
  const out = { ...base } as Record<string, unknown>
  for (const [key, value] of Object.entries(record)) {
    const current = out[key]
    if (asRecord(current)) out[key] = overlay(current as object, value)
    else if (current !== undefined && typeof value === typeof current) out[key] = value
    else if (current === undefined && key === 'sustain' && 'enter' in base && typeof value === 'number')
      out[key] = value
  }
  return out as T
}

export function analyzerSettings(vision: unknown): AnalyzerSettings {
  return overlay(DEFAULT_ANALYZER_SETTINGS, asRecord(vision)?.aggregator)
}

export function samplingSettings(vision: unknown): SamplingSettings {
  const record = asRecord(vision) ?? {}
  return { ...overlay(DEFAULT_SAMPLING, record), captureEvidence: record.captureEvidence === true }
}
