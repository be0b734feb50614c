// The exam header's camera item: what the webcam proctoring is doing, in a word or two.

import { Camera, CameraOff } from 'lucide-react'
import type { VisionMonitor, VisionStatus } from './useVisionMonitor'

export const HEALTH_ONLY_TOOLTIP =
  "Camera monitoring is active, but face detection isn't available in this runtime — only camera-health events (covered/disconnected) are tracked, not face presence or multiple faces."

const STATUS_TEXT: Record<VisionStatus, string> = {
  off: 'Camera off',
  starting: 'Camera…',
  running: 'Camera',
  noface: 'No face',
  unavailable: 'No camera',
  disconnected: 'Camera lost',
}

export function cameraStatusText(status: VisionStatus, faceCapable: boolean): { text: string; tooltip: string } {
  if (status === 'running' && !faceCapable) return { text: 'Camera (health only)', tooltip: HEALTH_ONLY_TOOLTIP }
  return { text: STATUS_TEXT[status], tooltip: `Camera monitoring: ${status}` }
}

const TONE: Record<VisionStatus, string> = {
  off: 'var(--text-soft)',
  starting: 'var(--text-soft)',
  running: 'var(--green)',
  noface: 'var(--orange)',
  unavailable: 'var(--text-soft)',
  disconnected: '#dc2626',
}

export function CameraStatusChip({ monitor }: { monitor: Pick<VisionMonitor, 'status' | 'faceCapable'> }) {
  const { status, faceCapable } = monitor
  const { text, tooltip } = cameraStatusText(status, faceCapable)
  const tone = status === 'running' && !faceCapable ? 'var(--blue)' : TONE[status]
  const Icon = status === 'unavailable' || status === 'disconnected' || status === 'off' ? CameraOff : Camera
  return (
    <span
      title={tooltip}
      data-camera-status={status}
      className="inline-flex items-center gap-1.5 rounded-full border px-2.5 py-1 text-xs font-semibold whitespace-nowrap"
      style={{ borderColor: 'var(--line)', background: 'var(--surface)', color: tone }}
    >
      <Icon size={14} aria-hidden />
      {text}
    </span>
  )
}
