// Webcam proctoring of an exam: while the exam is live and its policy enables vision, samples the
// camera in the page and reports debounced events to the integrity monitor. Video never leaves the
// device; only events and, under policies that ask for it, small evidence images are kept.

import { useCallback, useEffect, useRef, useState } from 'react'
import type { IntegrityPolicy } from '@/assessments/policies'
import { NULL_DETECTOR } from './detectors'
import { browserEnvironment, idleDiagnostics, VisionLoop, type VisionEnvironment, type VisionState } from './visionLoop'

export type VisionStatus = 'off' | 'starting' | 'running' | 'noface' | 'unavailable' | 'disconnected'

export interface VisionDiagnostics {
  detector: string
  objectDetection: boolean
  handDetection: boolean
  cameraWidth: number
  cameraHeight: number
  faces: number
  hands: number
  pose: { yaw: number; pitch: number; roll: number } | null
  objects: {
    cls: string
    score: number
    inHand?: boolean
    box: { x: number; y: number; width: number; height: number }
  }[]
  lastEvent: string | null
  warmingUp: boolean
  lastSampleAt: number | null
}

export interface VisionOptions {
  active: boolean
  policy: IntegrityPolicy
  report(type: string, detail?: Record<string, unknown>, confidence?: number, evidence?: Uint8Array | null): void
  /** The browser facilities the monitor uses; the real ones unless a test supplies its own. */
  environment?: () => VisionEnvironment
}

export interface VisionMonitor {
  status: VisionStatus
  backendName: string
  faceCapable: boolean
  /** The latest diagnostics (read by the camera debug panel on its own timer). */
  diagnostics(): VisionDiagnostics
}

const IDLE_STATE: VisionState = { status: 'off', backendName: NULL_DETECTOR, faceCapable: false }

export function useVisionMonitor(options: VisionOptions): VisionMonitor {
  const enabled = options.active && options.policy.vision?.enabled === true
  const [state, setState] = useState<VisionState>(IDLE_STATE)
  const latest = useRef(options)
  useEffect(() => {
    latest.current = options
  })
  const loopRef = useRef<VisionLoop | null>(null)

  useEffect(() => {
    if (!enabled) return
    const { policy, environment } = latest.current
    const loop = new VisionLoop(policy.vision, (environment ?? browserEnvironment)(), {
      report: (type, detail, confidence, evidence) => latest.current.report(type, detail, confidence, evidence),
      onState: setState,
    })
    loopRef.current = loop
    loop.start()
    return () => {
      loop.stop()
      loopRef.current = null
      setState(IDLE_STATE)
    }
  }, [enabled])

  const diagnostics = useCallback(() => loopRef.current?.diagnostics() ?? idleDiagnostics(), [])
  return { ...state, diagnostics }
}
