import { useEffect, useRef, useState, type CSSProperties, type PointerEvent, type ReactNode } from 'react'
import { readLocal, writeLocal } from '@/core/storage'

const WRITE_DELAY_MS = 200
const GRIP_PX = 5

export interface SplitPaneProps {
  a: ReactNode
  b: ReactNode
  direction?: 'horizontal' | 'vertical'
  storageKey: string
  initial?: number
  min?: number
  max?: number
  handleSize?: number
  aMinPx?: number
  aMaxPx?: number
  className?: string
  style?: CSSProperties
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v))

function storedRatio(key: string, initial: number, min: number, max: number): number {
  const text = readLocal(key)
  const value = text === null || text.trim() === '' ? NaN : Number(text)
  return clamp(Number.isFinite(value) ? value : initial, min, max)
}

export function SplitPane({
  a,
  b,
  direction = 'horizontal',
  storageKey,
  initial = 0.5,
  min = 0.18,
  max = 0.82,
  handleSize = 6,
  aMinPx,
  aMaxPx,
  className = '',
  style,
}: SplitPaneProps) {
  const [loaded, setLoaded] = useState(() => ({ key: storageKey, ratio: storedRatio(storageKey, initial, min, max) }))
  const ratio = loaded.key === storageKey ? loaded.ratio : storedRatio(storageKey, initial, min, max)
  const [dragging, setDragging] = useState(false)
  const container = useRef<HTMLDivElement>(null)
  const frame = useRef(0)
  const pending = useRef<number | null>(null)
  const horizontal = direction === 'horizontal'

  const setRatio = (value: number) => setLoaded({ key: storageKey, ratio: clamp(value, min, max) })

  // written once the ratio has settled, never mid-drag
  useEffect(() => {
    if (dragging || loaded.key !== storageKey) return
    const timer = window.setTimeout(() => writeLocal(storageKey, String(loaded.ratio)), WRITE_DELAY_MS)
    return () => window.clearTimeout(timer)
  }, [loaded, dragging, storageKey])

  useEffect(() => {
    if (!dragging) return
    const body = document.body.style
    const previous = { userSelect: body.userSelect, cursor: body.cursor }
    body.userSelect = 'none'
    body.cursor = horizontal ? 'col-resize' : 'row-resize'
    return () => {
      body.userSelect = previous.userSelect
      body.cursor = previous.cursor
    }
  }, [dragging, horizontal])

  const ratioAt = (e: PointerEvent) => {
    const box = container.current?.getBoundingClientRect()
    if (!box) return null
    const size = horizontal ? box.width : box.height
    if (size <= 0) return null
    return (horizontal ? e.clientX - box.left : e.clientY - box.top) / size
  }

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault()
    e.currentTarget.setPointerCapture?.(e.pointerId)
    setDragging(true)
  }
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return
    pending.current = ratioAt(e)
    if (frame.current) return
    frame.current = requestAnimationFrame(() => {
      frame.current = 0
      if (pending.current !== null) setRatio(pending.current)
    })
  }
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return
    cancelAnimationFrame(frame.current)
    frame.current = 0
    const last = ratioAt(e) ?? pending.current
    if (last !== null) setRatio(last)
    pending.current = null
    setDragging(false)
  }

  const share = `${ratio * 100}%`
  const aStyle: CSSProperties = horizontal
    ? { width: `calc(${share} - ${handleSize / 2}px)`, minWidth: aMinPx, maxWidth: aMaxPx }
    : { height: `calc(${share} - ${handleSize / 2}px)`, minHeight: aMinPx, maxHeight: aMaxPx }

  return (
    <div
      ref={container}
      className={`flex ${horizontal ? 'flex-row' : 'flex-col'} min-h-0 min-w-0 ${className}`.trim()}
      style={style}
    >
      <div className="min-h-0 min-w-0 shrink-0 overflow-hidden" style={aStyle}>
        {a}
      </div>
      <div
        role="separator"
        aria-orientation={horizontal ? 'vertical' : 'horizontal'}
        title="Drag to resize · double-click to reset"
        className="relative shrink-0"
        style={{
          [horizontal ? 'width' : 'height']: handleSize,
          cursor: horizontal ? 'col-resize' : 'row-resize',
          background: dragging ? 'var(--blue)' : 'var(--line)',
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onDoubleClick={() => setRatio(initial)}
      >
        <span
          aria-hidden
          className="absolute"
          style={horizontal ? { inset: `0 -${GRIP_PX}px` } : { inset: `-${GRIP_PX}px 0` }}
        />
      </div>
      <div className="min-h-0 min-w-0 flex-1 overflow-hidden">{b}</div>
    </div>
  )
}
