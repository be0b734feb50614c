// The editor and the preview side by side, with a separator that pointer and arrow keys move.

import { useRef, type ReactNode } from 'react'
import { setPrefs } from './notesPrefs'

const clamp = (r: number) => Math.min(0.85, Math.max(0.15, r))

export function SplitView({ ratio, left, right }: { ratio: number; left: ReactNode; right: ReactNode }) {
  const box = useRef<HTMLDivElement>(null)
  return (
    <div ref={box} className="flex min-w-0 flex-1">
      <div className="min-w-0" style={{ width: `${ratio * 100}%` }}>
        {left}
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        tabIndex={0}
        title="Drag to resize"
        aria-label="Drag to resize"
        className="w-1.5 shrink-0 cursor-col-resize bg-[var(--border)] hover:bg-[var(--accent)]"
        onKeyDown={(e) => {
          if (e.key === 'ArrowLeft') setPrefs({ splitRatio: clamp(ratio - 0.05) })
          if (e.key === 'ArrowRight') setPrefs({ splitRatio: clamp(ratio + 0.05) })
        }}
        onPointerDown={(e) => {
          e.preventDefault()
          const moveTo = (ev: PointerEvent) => {
            const r = box.current!.getBoundingClientRect()
            setPrefs({ splitRatio: clamp((ev.clientX - r.left) / r.width) })
          }
          const up = () => {
            window.removeEventListener('pointermove', moveTo)
            window.removeEventListener('pointerup', up)
          }
          window.addEventListener('pointermove', moveTo)
          window.addEventListener('pointerup', up)
        }}
      />
      <div className="min-w-0 flex-1">{right}</div>
    </div>
  )
}
