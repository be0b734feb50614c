// "Before you begin": what an attempt's proctoring needs before its clock starts — camera access,
// a one-off scan of running programs and displays, and an informative camera and lighting check.

import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react'
import type { Proctoring } from '@/assessments/useOAAttempt'
import { resolvePolicy } from '@/assessments/policies'
import { useShortcuts } from '@/core/shortcuts'
import { integritySnapshot } from '@/core/lib/db'
import type { IntegritySnapshot } from '@/core/lib/commands'
import { errorText } from '@/core/errorText'
import {
  cardStyle,
  primaryButtonClass,
  primaryButtonStyle,
  secondaryButtonClass,
  secondaryButtonStyle,
} from '@/core/theme'
import { CHECKING, cameraCheckMessage, runCameraCheck, type CameraCheckResult } from '@/assessments/vision/cameraCheck'

export interface ExamGateProps {
  title: string | null | undefined
  proctoring: Proctoring | null | undefined
  onStart(): void
  onCancel(): void
}

export type CameraPermission = 'idle' | 'pending' | 'granted' | 'denied'

const CATEGORY_LABELS: Readonly<Record<string, string>> = {
  browser: 'Browser',
  'remote-desktop': 'Remote desktop',
  'screen-recording': 'Screen recording',
  'ai-assistant': 'AI assistant',
  communication: 'Communication',
  automation: 'Automation',
  virtualization: 'Virtualization',
}

/** The label of a flagged program's category; an unknown category as it is. */
export function categoryLabel(category: string): string {
  return Object.hasOwn(CATEGORY_LABELS, category) ? CATEGORY_LABELS[category] : category
}

const VISION_EVIDENCE_TEXT =
  'Local camera monitoring: face presence, multiple faces, looking away, and phones/laptops in view. All processing runs on-device — no video is recorded or uploaded, except a small screenshot saved locally for each confirmed violation (visible in your own results).'
const VISION_TEXT =
  'Local camera monitoring: face presence, multiple faces, looking away, and phones/laptops in view. All processing runs on-device — no video is recorded, stored, or uploaded.'
const CAMERA_TEXT = 'Used for proctoring during the assessment.'
const BLOCKED_TEXT = "Camera/microphone access was blocked. Allow it in your browser's site settings, then retry."
const NO_API_TEXT = 'This browser does not expose camera/microphone APIs.'

function hasCameraApi(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function'
}

function cameraFailureText(e: unknown): string {
  const err = (e ?? {}) as { name?: unknown; message?: unknown }
  if (err.name === 'NotAllowedError') return BLOCKED_TEXT
  const detail =
    typeof err.message === 'string' && err.message
      ? err.message
      : typeof err.name === 'string' && err.name
        ? err.name
        : 'unknown error'
  return `Could not access camera/microphone: ${detail}.`
}

type Scan = { state: 'scanning' } | { state: 'done'; result: IntegritySnapshot } | { state: 'failed'; error: string }

/** Clean: the scan answered, with no flagged program and at most one display (an unknown count is fine). */
function scanIsClean(scan: Scan): boolean {
  if (scan.state !== 'done') return false
  const { flagged, monitors } = scan.result
  return flagged.length === 0 && (monitors == null || monitors <= 1)
}

const soft: CSSProperties = { color: 'var(--text-soft)' }
const warn: CSSProperties = { color: 'var(--orange)' }
const good: CSSProperties = { color: 'var(--green)' }

function Item({ title, tag, sub, children }: { title: string; tag?: string; sub?: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2 rounded-xl border p-4" style={cardStyle} aria-label={title}>
      <div className="flex items-baseline gap-2">
        <h2 className="font-semibold" style={{ color: 'var(--ink)' }}>
          {title}
        </h2>
        {tag && (
          <span
            className="rounded-full border px-2 py-0.5 text-[11px] font-semibold tracking-wide uppercase"
            style={{ borderColor: 'var(--line)', color: tag === 'Required' ? 'var(--orange)' : 'var(--text-soft)' }}
          >
            {tag}
          </span>
        )}
        {sub && (
          <span className="text-xs" style={soft}>
            {sub}
          </span>
        )}
      </div>
      {children}
    </section>
  )
}

function Acknowledge({
  checked,
  onChange,
  children,
}: {
  checked: boolean
  onChange(v: boolean): void
  children: ReactNode
}) {
  return (
    <label className="flex items-start gap-2 text-sm" style={{ color: 'var(--ink)' }}>
      <input
        type="checkbox"
        className="mt-0.5"
        checked={checked}
        onChange={(e) => {
          onChange(e.target.checked)
        }}
      />
      <span>{children}</span>
    </label>
  )
}

export function ExamGate({ title, proctoring, onStart, onCancel }: ExamGateProps) {
  const policy = useMemo(() => resolvePolicy(proctoring), [proctoring])
  const cameraRequired = proctoring?.camera === true
  const visionEnabled = proctoring?.integrityOverrides?.vision?.enabled === true
  const showCamera = cameraRequired || visionEnabled
  const policyKey = proctoring?.integrity
  const systemCheck = typeof policyKey === 'string' && policyKey !== '' && policyKey !== 'practice'
  const [cameraApi] = useState(hasCameraApi)

  const alive = useRef(true)
  useEffect(() => {
    alive.current = true
    return () => {
      alive.current = false
    }
  }, [])

  // Escape would leave the gate through the exam page's own handlers; here it does nothing, with any
  // modifier held too.
  useShortcuts([{ keys: 'Escape', run: () => undefined, typing: true, anyModifiers: true, stop: 'immediate' }], {
    phase: 'capture',
  })

  const [setup, setSetup] = useState<CameraCheckResult>(CHECKING)
  const lastSetupPhase = useRef(CHECKING.phase)
  const setupAbort = useRef<AbortController | null>(null)
  const startSetupCheck = useCallback(() => {
    setupAbort.current?.abort()
    const abort = new AbortController()
    setupAbort.current = abort
    lastSetupPhase.current = CHECKING.phase
    void runCameraCheck({ signal: abort.signal }).then((result) => {
      if (abort.signal.aborted) return
      lastSetupPhase.current = result.phase
      setSetup(result)
    })
  }, [])
  useEffect(() => {
    if (visionEnabled) startSetupCheck()
    return () => {
      setupAbort.current?.abort()
    }
  }, [visionEnabled, startSetupCheck])

  const [permission, setPermission] = useState<CameraPermission>('idle')
  const [cameraError, setCameraError] = useState<string | null>(null)
  const [cameraAck, setCameraAck] = useState(false)
  const requestCamera = async () => {
    if (!cameraApi) return
    setPermission('pending')
    setCameraError(null)
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true, audio: false })
      for (const track of stream.getTracks()) track.stop()
      if (!alive.current) return
      setPermission('granted')
      // A setup check that could not open the camera runs again once it is granted.
      if (visionEnabled && lastSetupPhase.current === 'nocam') {
        setSetup(CHECKING)
        startSetupCheck()
      }
    } catch (e) {
      if (!alive.current) return
      setPermission('denied')
      setCameraError(cameraFailureText(e))
    }
  }

  const [scan, setScan] = useState<Scan>({ state: 'scanning' })
  const [riskAck, setRiskAck] = useState(false)
  const scanRun = useRef(0)
  const startScan = useCallback(() => {
    const run = ++scanRun.current
    integritySnapshot().then(
      (result) => {
        if (alive.current && run === scanRun.current) setScan({ state: 'done', result })
      },
      (e: unknown) => {
        console.warn('[ExamGate] system check failed:', e)
        if (alive.current && run === scanRun.current) setScan({ state: 'failed', error: errorText(e) })
      },
    )
  }, [])
  useEffect(() => {
    if (systemCheck) startScan()
  }, [systemCheck, startScan])
  const rescan = () => {
    setScan({ state: 'scanning' })
    setRiskAck(false)
    startScan()
  }

  const checkSatisfied = !systemCheck || scanIsClean(scan) || (scan.state !== 'scanning' && riskAck)
  const cameraSatisfied = !cameraRequired || permission === 'granted' || (!cameraApi && cameraAck)
  const canStart = checkSatisfied && cameraSatisfied

  const cameraText = visionEnabled ? (policy.vision.captureEvidence ? VISION_EVIDENCE_TEXT : VISION_TEXT) : CAMERA_TEXT

  return (
    <div
      data-testid="exam-gate"
      className="flex min-h-full w-full justify-center overflow-y-auto px-6 py-10"
      style={{ background: 'var(--paper)' }}
    >
      <div className="flex w-full max-w-2xl flex-col gap-4">
        <header className="flex items-start justify-between gap-4">
          <div>
            <h1 className="text-2xl font-semibold" style={{ color: 'var(--ink)', fontFamily: 'var(--heading)' }}>
              Before you begin
            </h1>
            <p className="mt-1 text-sm" style={soft}>
              {title || 'Online Assessment'} · check your setup so nothing interrupts your assessment
            </p>
          </div>
          <button type="button" className={secondaryButtonClass} style={secondaryButtonStyle} onClick={onCancel}>
            Cancel
          </button>
        </header>

        {showCamera && (
          <Item title="Camera access" tag={cameraRequired ? 'Required' : 'Recommended'}>
            <p className="text-sm" style={soft}>
              {cameraText}
            </p>
            {!cameraApi ? (
              <>
                <p className="text-sm" style={warn}>
                  {NO_API_TEXT}
                </p>
                {cameraRequired && (
                  <Acknowledge checked={cameraAck} onChange={setCameraAck}>
                    <strong>camera</strong> isn't available in this app, so it can't be captured for this attempt. I
                    understand and want to continue anyway.
                  </Acknowledge>
                )}
              </>
            ) : (
              <>
                <div className="flex items-center gap-3">
                  {permission === 'granted' ? (
                    <span className="text-sm font-semibold" style={good}>
                      Granted
                    </span>
                  ) : (
                    <button
                      type="button"
                      className={primaryButtonClass}
                      style={primaryButtonStyle}
                      disabled={permission === 'pending'}
                      onClick={() => void requestCamera()}
                    >
                      {permission === 'denied' ? 'Retry' : 'Allow camera'}
                    </button>
                  )}
                </div>
                {cameraError && (
                  <p role="alert" className="text-sm" style={warn}>
                    {cameraError}
                  </p>
                )}
                {cameraRequired && permission !== 'granted' && (
                  <p className="text-xs" style={soft}>
                    When a permission prompt appears, choose <strong>Allow</strong>. If it was blocked previously, check
                    Windows Settings → Privacy &amp; security → Camera/Microphone and enable access for this app, then
                    click the grant button again.
                  </p>
                )}
              </>
            )}
          </Item>
        )}

        {systemCheck && (
          <Item title="System check" sub={`${policy.label} policy`}>
            <SystemCheck scan={scan} />
            {scan.state !== 'scanning' && !scanIsClean(scan) && (
              <Acknowledge checked={riskAck} onChange={setRiskAck}>
                I understand these will be flagged and penalised during the exam, and want to start anyway.
              </Acknowledge>
            )}
            <div>
              <button
                type="button"
                className={`${secondaryButtonClass} !px-3 !py-1`}
                style={secondaryButtonStyle}
                disabled={scan.state === 'scanning'}
                onClick={rescan}
              >
                Re-scan
              </button>
            </div>
          </Item>
        )}

        {visionEnabled && (
          <Item title="Camera setup">
            <p
              className="text-sm"
              data-testid="camera-setup"
              data-phase={setup.phase}
              style={setup.phase === 'ok' ? good : setup.phase === 'checking' ? soft : warn}
            >
              {cameraCheckMessage(setup)}
            </p>
          </Item>
        )}

        <footer
          className="mt-2 flex items-center justify-between gap-4 border-t pt-4"
          style={{ borderColor: 'var(--line)' }}
        >
          <p className="text-sm" style={canStart ? good : soft}>
            {canStart
              ? "You're all set — your timer starts when you enter."
              : 'Complete the required items above to start.'}
          </p>
          <button
            type="button"
            className={primaryButtonClass}
            style={primaryButtonStyle}
            disabled={!canStart}
            onClick={onStart}
          >
            Start assessment
          </button>
        </footer>
      </div>
    </div>
  )
}

function SystemCheck({ scan }: { scan: Scan }) {
  if (scan.state === 'scanning') {
    return (
      <p className="text-sm" style={soft}>
        Scanning…
      </p>
    )
  }
  if (scan.state === 'failed') {
    return (
      <p role="alert" className="text-sm" style={warn}>
        System check failed: {scan.error}
      </p>
    )
  }
  const { flagged, monitors } = scan.result
  const clean = scanIsClean(scan)
  return (
    <div className="flex flex-col gap-1 text-sm">
      {monitors != null && monitors > 1 && (
        <p style={warn}>{monitors} displays connected — a second monitor will be flagged during the exam.</p>
      )}
      {flagged.length > 0 ? (
        <>
          <p style={warn}>Close these before starting — they'll be flagged while the exam runs:</p>
          <ul className="ml-5 list-disc" style={{ color: 'var(--ink)' }}>
            {flagged.map((app) => (
              <li key={`${app.category}:${app.name}`}>
                {app.name} ({categoryLabel(app.category)})
              </li>
            ))}
          </ul>
        </>
      ) : (
        <p style={clean ? good : soft}>
          No flagged applications running
          {monitors != null && ` · ${monitors} display${monitors === 1 ? '' : 's'}`}
          {clean ? ". You're clear to start." : '.'}
        </p>
      )}
    </div>
  )
}
