// "Camera debug": what the webcam proctoring sees right now, for a candidate checking that a held
// phone or a laptop is noticed before an event fires.

import { useEffect, useState } from 'react'
import { Bug, X } from 'lucide-react'
import type { VisionDiagnostics, VisionMonitor } from './useVisionMonitor'

const REFRESH_MS = 300
const FLOWING_MS = 2000

export const DEBUG_HINT =
  'Hold up a phone/laptop and watch "Objects now". If it stays "none", the model isn\'t seeing it (lighting/angle/distance). If it shows a score but no event fires, it needs a few seconds of persistence.'

const onOff = (value: boolean) => (value ? 'ON' : 'OFF')
const percent = (value: number) => `${Math.round(value * 100)}%`

export function describeObjects(objects: VisionDiagnostics['objects']): string {
  if (objects.length === 0) return 'none'
  return objects
    .map((o) => {
      const cx = o.box.x + o.box.width / 2
      const cy = o.box.y + o.box.height / 2
      return `${o.cls}:${o.score.toFixed(2)}${o.inHand ? ' (held)' : ''} at ${percent(cx)}, ${percent(cy)}`
    })
    .join(' · ')
}

export function debugRows(
  monitor: Pick<VisionMonitor, 'status' | 'backendName'>,
  d: VisionDiagnostics,
  now: number,
): [string, string][] {
  return [
    ['Status', d.warmingUp ? 'Warming up…' : monitor.status],
    ['Backend', monitor.backendName],
    ['Object detection', onOff(d.objectDetection)],
    ['Hand detection', onOff(d.handDetection)],
    ['Camera', `${d.cameraWidth}×${d.cameraHeight}`],
    ['Frames flowing', d.lastSampleAt !== null && now - d.lastSampleAt <= FLOWING_MS ? 'yes' : 'no'],
    ['Faces now', String(d.faces)],
    ['Hands now', String(d.hands)],
    ['Yaw / Pitch', d.pose ? `${d.pose.yaw.toFixed(2)} / ${d.pose.pitch.toFixed(2)}` : '—'],
    ['Objects now', describeObjects(d.objects)],
    ['Last event', d.lastEvent ?? '—'],
  ]
}

function DebugPanel({ monitor, onClose }: { monitor: VisionMonitor; onClose(): void }) {
  const { diagnostics } = monitor
  const [snapshot, setSnapshot] = useState(() => ({ diagnostics: diagnostics(), now: Date.now() }))
  useEffect(() => {
    const timer = setInterval(() => setSnapshot({ diagnostics: diagnostics(), now: Date.now() }), REFRESH_MS)
    return () => clearInterval(timer)
  }, [diagnostics])
  return (
    <section
      role="dialog"
      aria-label="Camera detection"
      className="w-80 rounded-xl border p-4 font-normal shadow-lg"
      style={{ background: 'var(--surface)', borderColor: 'var(--line)', color: 'var(--ink)' }}
    >
      <header className="mb-3 flex items-center justify-between">
        <h2 className="text-sm font-semibold">Camera detection</h2>
        <button type="button" aria-label="Close" onClick={onClose} className="rounded p-1 hover:opacity-70">
          <X size={14} aria-hidden />
        </button>
      </header>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1.5">
        {debugRows(monitor, snapshot.diagnostics, snapshot.now).map(([label, value]) => (
          <div key={label} className="contents">
            <dt style={{ color: 'var(--text-soft)' }}>{label}</dt>
            <dd className="font-mono break-words" data-row={label}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
      <p
        className="mt-3 border-t pt-3 leading-relaxed"
        style={{ color: 'var(--text-soft)', borderColor: 'var(--line)' }}
      >
        {DEBUG_HINT}
      </p>
    </section>
  )
}

export function CameraDebugPanel({ monitor }: { monitor: VisionMonitor }) {
  const [open, setOpen] = useState(false)
  return (
    // Buttons take the page's font, so the size and weight are set on the wrapper.
    <div className="fixed right-4 bottom-4 z-40 flex flex-col items-end gap-2 text-xs font-semibold">
      {open && <DebugPanel monitor={monitor} onClose={() => setOpen(false)} />}
      <button
        type="button"
        onClick={() => setOpen((value) => !value)}
        aria-expanded={open}
        className="inline-flex items-center gap-1.5 rounded-full border px-3 py-1.5 shadow-sm"
        style={{ background: 'var(--surface)', borderColor: 'var(--line)', color: 'var(--ink)' }}
      >
        <Bug size={14} aria-hidden />
        Camera debug
      </button>
    </div>
  )
}
