import type { IntegrityPolicy } from '@/assessments/policies'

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
}

export interface VisionMonitor {
  status: VisionStatus
  backendName: string
  faceCapable: boolean
  /** The latest diagnostics (read by the camera debug panel on its own timer). */
  diagnostics(): VisionDiagnostics
}

export function useVisionMonitor(options: VisionOptions): VisionMonitor {
  void options
  throw new Error('not built')
}
