import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
vi.mock('@/assessments/vision/cameraCheck', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/assessments/vision/cameraCheck')>()),
  runCameraCheck: vi.fn(),
}))

import { bridge } from '@/test/bridge'
import { runCameraCheck, type CameraCheckResult } from '@/assessments/vision/cameraCheck'
import type { Proctoring } from '@/assessments/useOAAttempt'
import { ExamGate } from './ExamGate'

const proctoring = (integrity: string, camera = false, vision = false): Proctoring => ({
  camera,
  microphone: false,
  screen: false,
  integrity,
  ...(vision ? { integrityOverrides: { vision: { enabled: true } } } : {}),
})

type Snapshot = { monitors: number | null; flagged: { category: string; name: string }[]; scanMs: number }
const clean: Snapshot = { monitors: 1, flagged: [], scanMs: 4 }

let snapshots: (Snapshot | Error | string)[]
let getUserMedia: ReturnType<typeof vi.fn>
let trackStop: ReturnType<typeof vi.fn>

function withCameraApi(present: boolean) {
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: present ? { getUserMedia } : undefined,
  })
}

beforeEach(() => {
  bridge.reset()
  snapshots = [clean]
  bridge.on('integrity_snapshot', () => {
    const next = snapshots.length > 1 ? snapshots.shift()! : snapshots[0]
    if (typeof next === 'string' || next instanceof Error) throw next
    return next
  })
  trackStop = vi.fn()
  getUserMedia = vi.fn(() => Promise.resolve({ getTracks: () => [{ stop: trackStop }] }))
  withCameraApi(true)
  vi.mocked(runCameraCheck).mockReset()
  vi.mocked(runCameraCheck).mockResolvedValue({ phase: 'ok', brightness: 120, frames: 60 })
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.restoreAllMocks()
})

function renderGate(p: Proctoring | null, title: string | null = 'Weekly OA') {
  const onStart = vi.fn()
  const onCancel = vi.fn()
  const view = render(<ExamGate title={title} proctoring={p} onStart={onStart} onCancel={onCancel} />)
  return { ...view, onStart, onCancel }
}

const start = () => screen.getByRole('button', { name: 'Start assessment' })
const flush = () => act(async () => {})

describe('ExamGate', () => {
  it('lets a practice attempt without a camera start at once, with nothing to check', async () => {
    const { onStart, onCancel } = renderGate(proctoring('practice'), null)
    await flush()
    expect(screen.getByText('Online Assessment · check your setup so nothing interrupts your assessment')).toBeVisible()
    expect(screen.queryByRole('region')).toBeNull()
    expect(screen.getByText("You're all set — your timer starts when you enter.")).toBeVisible()
    fireEvent.click(start())
    expect(onStart).toHaveBeenCalledOnce()
    expect(bridge.calls('integrity_snapshot')).toHaveLength(0)
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    expect(onCancel).toHaveBeenCalledOnce()
  })

  it.each([
    {
      name: 'a browser running',
      scan: { monitors: 1, flagged: [{ category: 'browser', name: 'firefox' }], scanMs: 3 },
      shown: ["Close these before starting — they'll be flagged while the exam runs:", 'firefox (Browser)'],
    },
    {
      name: 'programs of known and unknown categories',
      scan: {
        monitors: 1,
        flagged: [
          { category: 'remote-desktop', name: 'anydesk' },
          { category: 'video-call', name: 'zoom' },
        ],
        scanMs: 3,
      },
      shown: ['anydesk (Remote desktop)', 'zoom (video-call)'],
    },
    {
      name: 'two displays',
      scan: { monitors: 2, flagged: [], scanMs: 3 },
      shown: [
        '2 displays connected — a second monitor will be flagged during the exam.',
        'No flagged applications running · 2 displays.',
      ],
    },
    {
      name: 'a failed scan',
      scan: 'process table unavailable',
      shown: ['System check failed: process table unavailable'],
    },
  ])('holds a company attempt with $name until acknowledged or cleanly re-scanned', async ({ scan, shown }) => {
    for (const how of ['acknowledge', 'rescan'] as const) {
      snapshots = [scan as Snapshot | string, clean]
      const view = renderGate(proctoring('company'))
      await flush()
      expect(screen.getByText('Company OA policy')).toBeVisible()
      for (const text of shown) expect(screen.getByText(text)).toBeVisible()
      expect(screen.queryByText(/You're clear to start/)).toBeNull()
      expect(screen.getByText('Complete the required items above to start.')).toBeVisible()
      expect(start()).toBeDisabled()
      if (how === 'acknowledge') {
        fireEvent.click(screen.getByRole('checkbox', { name: /I understand these will be flagged and penalised/ }))
      } else {
        fireEvent.click(screen.getByRole('button', { name: 'Re-scan' }))
        expect(screen.getByText('Scanning…')).toBeVisible()
        expect(start()).toBeDisabled()
        await flush()
        expect(screen.getByText("No flagged applications running · 1 display. You're clear to start.")).toBeVisible()
        expect(screen.queryByRole('checkbox')).toBeNull()
      }
      expect(start()).toBeEnabled()
      expect(bridge.calls('integrity_snapshot')).toHaveLength(how === 'acknowledge' ? 1 : 2)
      view.unmount()
      bridge.invoke.mockClear()
    }
  })

  it('counts a scan without a display count as clean and waits for the scan', async () => {
    let answer!: (s: Snapshot) => void
    bridge.on('integrity_snapshot', () => new Promise<Snapshot>((r) => (answer = r)))
    renderGate(proctoring('mock'))
    await flush()
    expect(screen.getByText('Scanning…')).toBeVisible()
    expect(start()).toBeDisabled()
    await act(async () => answer({ monitors: null, flagged: [], scanMs: 2 }))
    expect(screen.getByText("No flagged applications running. You're clear to start.")).toBeVisible()
    expect(start()).toBeEnabled()
  })

  it('clears an acknowledgement when the candidate re-scans', async () => {
    const firefox = { monitors: 1, flagged: [{ category: 'browser', name: 'firefox' }], scanMs: 3 }
    snapshots = [firefox]
    renderGate(proctoring('certification'))
    await flush()
    fireEvent.click(screen.getByRole('checkbox'))
    expect(start()).toBeEnabled()
    fireEvent.click(screen.getByRole('button', { name: 'Re-scan' }))
    await flush()
    expect(screen.getByRole('checkbox')).not.toBeChecked()
    expect(start()).toBeDisabled()
  })

  it('turns a denied camera into "Retry" and keeps a required start closed until granted', async () => {
    getUserMedia.mockRejectedValueOnce(new DOMException('Permission denied', 'NotAllowedError'))
    renderGate(proctoring('practice', true))
    expect(screen.getByText('Required')).toBeVisible()
    expect(screen.getByText(/When a permission prompt appears, choose/)).toBeVisible()
    expect(start()).toBeDisabled()
    fireEvent.click(screen.getByRole('button', { name: 'Allow camera' }))
    expect(screen.getByRole('button', { name: 'Allow camera' })).toBeDisabled()
    await flush()
    expect(screen.getByRole('alert')).toHaveTextContent(
      "Camera/microphone access was blocked. Allow it in your browser's site settings, then retry.",
    )
    expect(start()).toBeDisabled()
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }))
    await flush()
    expect(screen.getByText('Granted')).toBeVisible()
    expect(screen.queryByRole('button', { name: /Retry|Allow camera/ })).toBeNull()
    expect(screen.queryByRole('alert')).toBeNull()
    expect(getUserMedia).toHaveBeenLastCalledWith({ video: true, audio: false })
    expect(trackStop).toHaveBeenCalledOnce()
    expect(start()).toBeEnabled()
  })

  it.each([
    { error: new DOMException('Requested device not found', 'NotFoundError'), text: 'Requested device not found' },
    { error: { name: 'NotReadableError' }, text: 'NotReadableError' },
    { error: {}, text: 'unknown error' },
  ])('explains a failed camera request ($text)', async ({ error, text }) => {
    getUserMedia.mockRejectedValueOnce(error)
    renderGate(proctoring('practice', true))
    fireEvent.click(screen.getByRole('button', { name: 'Allow camera' }))
    await flush()
    expect(screen.getByRole('alert')).toHaveTextContent(`Could not access camera/microphone: ${text}.`)
  })

  it('lets a camera only recommended stay ungranted', async () => {
    renderGate(proctoring('practice', false, true))
    await flush()
    expect(screen.getByText('Recommended')).toBeVisible()
    expect(screen.queryByText(/When a permission prompt appears/)).toBeNull()
    expect(start()).toBeEnabled()
  })

  it('asks for an acknowledgement in place of a required camera the page cannot reach', async () => {
    withCameraApi(false)
    renderGate(proctoring('practice', true))
    expect(screen.getByText('This browser does not expose camera/microphone APIs.')).toBeVisible()
    expect(screen.queryByRole('button', { name: 'Allow camera' })).toBeNull()
    expect(start()).toBeDisabled()
    fireEvent.click(screen.getByRole('checkbox', { name: /camera isn't available in this app/ }))
    expect(start()).toBeEnabled()
  })

  it.each([
    { p: proctoring('company', true, true), text: /except a small screenshot saved locally/ },
    { p: proctoring('mock', true, true), text: /no video is recorded, stored, or uploaded\.$/ },
    { p: proctoring('practice', true, false), text: /^Used for proctoring during the assessment\.$/ },
  ])('discloses what the camera is used for under $p.integrity', ({ p, text }) => {
    renderGate(p)
    expect(screen.getByText(text)).toBeVisible()
  })

  it('shows the camera setup check and checks again once a camera is granted', async () => {
    let finish!: (r: CameraCheckResult) => void
    vi.mocked(runCameraCheck)
      .mockImplementationOnce(() => new Promise((r) => (finish = r)))
      .mockResolvedValueOnce({ phase: 'dark', brightness: 23, frames: 118 })
    renderGate(proctoring('practice', true, true))
    const setup = screen.getByTestId('camera-setup')
    expect(setup).toHaveTextContent('Checking your camera and lighting…')
    await act(async () => finish({ phase: 'nocam', brightness: null, frames: 0 }))
    expect(setup).toHaveTextContent("Couldn't access the camera for the setup check.")
    fireEvent.click(screen.getByRole('button', { name: 'Allow camera' }))
    await flush()
    expect(runCameraCheck).toHaveBeenCalledTimes(2)
    expect(setup).toHaveTextContent(
      "It's too dark (brightness 23/255) — add light facing you so the camera can see clearly.",
    )
    // The check informs only.
    expect(start()).toBeEnabled()
  })

  it('stops the setup check when the gate goes away', async () => {
    vi.mocked(runCameraCheck).mockImplementation(() => new Promise(() => undefined))
    const view = renderGate(proctoring('practice', false, true))
    const signal = vi.mocked(runCameraCheck).mock.calls.at(-1)?.[0]?.signal
    expect(signal?.aborted).toBe(false)
    view.unmount()
    expect(signal?.aborted).toBe(true)
  })

  it('swallows Escape while shown', () => {
    const seen = vi.fn()
    window.addEventListener('keydown', seen)
    const view = renderGate(proctoring('practice'))
    fireEvent.keyDown(document.body, { key: 'Escape' })
    fireEvent.keyDown(document.body, { key: 'Enter' })
    expect(seen.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(['Enter'])
    view.unmount()
    fireEvent.keyDown(document.body, { key: 'Escape' })
    expect(seen).toHaveBeenCalledTimes(2)
    window.removeEventListener('keydown', seen)
  })

  it.each([{ shiftKey: true }, { ctrlKey: true }, { altKey: true, metaKey: true }])(
    'swallows Escape held with %o as well',
    (modifiers) => {
      const seen = vi.fn()
      window.addEventListener('keydown', seen)
      const view = renderGate(proctoring('practice'))
      fireEvent.keyDown(document.body, { key: 'Escape', ...modifiers })
      expect(seen).not.toHaveBeenCalled()
      view.unmount()
      window.removeEventListener('keydown', seen)
    },
  )
})
