import { act, fireEvent, render, renderHook, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { POLICY_PRESETS } from '@/assessments/policies'
import { CameraDebugPanel, DEBUG_HINT } from './CameraDebugPanel'
import { CameraStatusChip, HEALTH_ONLY_TOOLTIP } from './CameraStatusChip'
import { fakeEnvironment, scriptedDetector } from './fakeCamera'
import { useVisionMonitor, type VisionDiagnostics, type VisionMonitor, type VisionStatus } from './useVisionMonitor'
import { idleDiagnostics } from './visionLoop'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('camera status in the header', () => {
  it.each<[VisionStatus, boolean, string, string]>([
    ['starting', false, 'Camera…', 'Camera monitoring: starting'],
    ['running', true, 'Camera', 'Camera monitoring: running'],
    ['running', false, 'Camera (health only)', HEALTH_ONLY_TOOLTIP],
    ['noface', true, 'No face', 'Camera monitoring: noface'],
    ['unavailable', false, 'No camera', 'Camera monitoring: unavailable'],
    ['disconnected', true, 'Camera lost', 'Camera monitoring: disconnected'],
    ['off', false, 'Camera off', 'Camera monitoring: off'],
  ])('shows %s (faces: %s) as "%s"', (status, faceCapable, text, tooltip) => {
    render(<CameraStatusChip monitor={{ status, faceCapable }} />)
    expect(screen.getByText(text)).toHaveAttribute('title', tooltip)
  })
})

describe('camera debug panel', () => {
  const diagnostics: VisionDiagnostics = {
    ...idleDiagnostics(),
    detector: 'mediapipe-facelandmarker',
    objectDetection: true,
    cameraWidth: 1280,
    cameraHeight: 720,
    faces: 1,
    hands: 2,
    pose: { yaw: 0.123, pitch: -0.3, roll: 0 },
    objects: [{ cls: 'phone', score: 0.81, inHand: true, box: { x: 0.4, y: 0.5, width: 0.1, height: 0.2 } }],
    lastEvent: 'vision_phone_in_hand',
    lastSampleAt: 0,
  }

  function open(read: () => VisionDiagnostics, status: VisionStatus = 'running') {
    const monitor: VisionMonitor = {
      status,
      backendName: 'mediapipe-facelandmarker',
      faceCapable: true,
      diagnostics: read,
    }
    render(<CameraDebugPanel monitor={monitor} />)
    fireEvent.click(screen.getByRole('button', { name: 'Camera debug' }))
    const panel = screen.getByRole('dialog', { name: 'Camera detection' })
    const row = (label: string) => panel.querySelector(`[data-row="${label}"]`)?.textContent
    return { panel, row }
  }

  it('lists what the camera sees', () => {
    vi.setSystemTime(1500)
    const { row, panel } = open(() => diagnostics)
    expect(row('Status')).toBe('running')
    expect(row('Backend')).toBe('mediapipe-facelandmarker')
    expect(row('Object detection')).toBe('ON')
    expect(row('Hand detection')).toBe('OFF')
    expect(row('Camera')).toBe('1280×720')
    expect(row('Frames flowing')).toBe('yes')
    expect(row('Faces now')).toBe('1')
    expect(row('Hands now')).toBe('2')
    expect(row('Yaw / Pitch')).toBe('0.12 / -0.30')
    expect(row('Objects now')).toBe('phone:0.81 (held) at 45%, 60%')
    expect(row('Last event')).toBe('vision_phone_in_hand')
    expect(panel).toHaveTextContent(DEBUG_HINT)
  })

  it('refreshes every 300 ms, showing the warm-up and frames that stopped', () => {
    vi.setSystemTime(1000)
    let current: VisionDiagnostics = { ...idleDiagnostics(), warmingUp: true, lastSampleAt: 900 }
    const { row } = open(() => current)
    expect(row('Status')).toBe('Warming up…')
    expect(row('Objects now')).toBe('none')
    expect(row('Yaw / Pitch')).toBe('—')
    current = { ...current, warmingUp: false }
    act(() => vi.advanceTimersByTime(200))
    expect(row('Status')).toBe('Warming up…')
    act(() => vi.advanceTimersByTime(100))
    expect(row('Status')).toBe('running')
    act(() => vi.advanceTimersByTime(3000))
    expect(row('Frames flowing')).toBe('no')
  })

  it('closes again', () => {
    open(() => diagnostics)
    fireEvent.click(screen.getByRole('button', { name: 'Close' }))
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})

describe('useVisionMonitor', () => {
  const company = POLICY_PRESETS.company
  const withVision = { ...company, vision: { ...company.vision, enabled: true } }

  it.each([
    ['an exam that is not live', false, withVision],
    ['a policy without vision', true, company],
  ])('leaves the camera alone for %s', async (_name, active, policy) => {
    const fake = fakeEnvironment()
    const { result } = renderHook(() =>
      useVisionMonitor({ active, policy, report: vi.fn(), environment: () => fake.env }),
    )
    await act(() => vi.advanceTimersByTimeAsync(2000))
    expect(fake.env.getUserMedia).not.toHaveBeenCalled()
    expect(result.current.status).toBe('off')
  })

  it('runs while the exam is live and reports to the latest callback', async () => {
    const fake = fakeEnvironment({
      detector: scriptedDetector(() => ({ faces: [], objects: [], hands: [], quality: 1 })),
    })
    const noWarmUp = { ...withVision, vision: { ...withVision.vision, warmupMs: 0 } }
    const first = vi.fn()
    const second = vi.fn()
    const { result, rerender } = renderHook(
      ({ active, report }) => useVisionMonitor({ active, policy: noWarmUp, report, environment: () => fake.env }),
      { initialProps: { active: true, report: first } },
    )
    await act(() => vi.advanceTimersByTimeAsync(300))
    expect(result.current).toMatchObject({ status: 'noface', backendName: 'scripted', faceCapable: true })
    rerender({ active: true, report: second })
    await act(() => vi.advanceTimersByTimeAsync(3000))
    expect(first).not.toHaveBeenCalled()
    expect(second).toHaveBeenCalledWith('vision_face_lost', { faceCount: 0 }, expect.any(Number), null)
    expect(result.current.diagnostics().lastEvent).toBe('vision_face_lost')

    rerender({ active: false, report: second })
    expect(result.current.status).toBe('off')
    expect(fake.streams[0].track.stop).toHaveBeenCalled()
  })
})
