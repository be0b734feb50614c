import { describe, expect, it } from 'vitest'

import { analyzerSettings, DEFAULT_ANALYZER_SETTINGS, DEFAULT_SAMPLING, samplingSettings } from './settings'

describe('vision settings of a policy', () => {
  it('overrides the analyser under `aggregator`, the frame limits one by one', () => {
    const settings = analyzerSettings({
      enabled: true,
      aggregator: { faceLost: { enter: 800 }, partial: { sustain: 5000 }, yawAwayAbs: 0.4, frame: { darkLuma: 30 } },
    })
    expect(settings.faceLost).toEqual({ enter: 800, exit: 900, sustain: 15_000 })
    expect(settings.partial).toEqual({ enter: 2000, exit: 1500, sustain: 5000 })
    expect(settings.yawAwayAbs).toBe(0.4)
    expect(settings.frame).toEqual({ ...DEFAULT_ANALYZER_SETTINGS.frame, darkLuma: 30 })
  })

  it('ignores values of the wrong kind and unknown keys', () => {
    const settings = analyzerSettings({
      aggregator: { faceLost: 'soon', yawAwayAbs: '0.4', pitchDownIsPositive: 0, frame: [1], bogus: 3 },
    })
    expect(settings).toEqual(DEFAULT_ANALYZER_SETTINGS)
    expect(analyzerSettings(null)).toEqual(DEFAULT_ANALYZER_SETTINGS)
  })

  it('reads the sampling keys directly and captures evidence only when asked', () => {
    expect(samplingSettings({ enabled: true })).toEqual(DEFAULT_SAMPLING)
    const tuned = samplingSettings({ sampleMs: 800, camera: { fps: 5 }, captureEvidence: true, maxReacquire: 2 })
    expect(tuned).toMatchObject({ sampleMs: 800, maxReacquire: 2, captureEvidence: true })
    expect(tuned.camera).toEqual({ width: 1920, height: 1080, fps: 5 })
    expect(samplingSettings({ captureEvidence: 'yes' }).captureEvidence).toBe(false)
  })
})
