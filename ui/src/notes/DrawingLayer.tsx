// Freehand drawings over the rendered note. The layer takes pointer input only while a tool is
// active; in read mode it lets a press on a drawing select, move or resize it.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react'
import {
  boxOf,
  drawingColors,
  erase,
  MIN_POINT_GAP,
  shapeBigEnough,
  smoothPath,
  type DrawingTool,
} from './drawingGeometry'
import { drawingBase, type Drawing, type Point } from './sideFile'

export interface DrawingLayerProps {
  drawings: Drawing[]
  setDrawings: (next: Drawing[] | ((prev: Drawing[]) => Drawing[])) => void
  begin: () => void
  tool: DrawingTool | null
  color: string
  width: number
  selected: string | null
  setSelected: (id: string | null) => void
  size: { width: number; height: number }
  zoom: number
  disabled?: boolean
}

type Gesture =
  | { kind: 'draw'; id: string }
  | { kind: 'erase' }
  | { kind: 'move'; id: string; from: Point; original: Drawing }
  | { kind: 'resize'; id: string; original: Drawing }

const PALETTE = new Set<string>(drawingColors.map((c) => c.value))

function moved(d: Drawing, dx: number, dy: number): Drawing {
  if (d.points) return { ...d, points: d.points.map((p) => ({ x: p.x + dx, y: p.y + dy })) }
  const next = { ...d, x: (d.x ?? 0) + dx, y: (d.y ?? 0) + dy }
  if (d.kind !== 'text' && d.kind !== 'sticky') Object.assign(next, { x2: (d.x2 ?? 0) + dx, y2: (d.y2 ?? 0) + dy })
  return next
}

export function DrawingLayer(props: DrawingLayerProps) {
  const { drawings, setDrawings, begin, tool, color, width, selected, setSelected, size, zoom, disabled } = props
  const layer = useRef<SVGSVGElement>(null)
  const gesture = useRef<Gesture | null>(null)
  const [draft, setDraft] = useState<Drawing | null>(null)
  const [editing, setEditingState] = useState<string | null>(null)
  // The box being edited and its field, read at once when editing ends for any reason.
  const editingId = useRef<string | null>(null)
  const field = useRef<HTMLTextAreaElement | null>(null)
  const W = Math.max(1, size.width)

  const pointAt = (e: { clientX: number; clientY: number }): Point => {
    const r = layer.current!.getBoundingClientRect()
    return { x: (e.clientX - r.left) / zoom / W, y: (e.clientY - r.top) / zoom }
  }

  const endEditing = (id: string, text: string) => {
    if (editingId.current !== id) return
    editingId.current = null
    setEditingState(null)
    setDrawings((list) =>
      text.trim() === '' ? list.filter((d) => d.id !== id) : list.map((d) => (d.id === id ? { ...d, text } : d)),
    )
  }
  // Opening another box's editor stores the open one first: its field goes away without a blur.
  const endOpenEditor = () => {
    if (editingId.current) endEditing(editingId.current, field.current?.value ?? '')
  }
  const setEditing = (id: string) => {
    endOpenEditor()
    editingId.current = id
    setEditingState(id)
  }
  // Returning to read mode (or changing the tool) ends an open editor.
  const lastTool = useRef(tool)
  useEffect(() => {
    if (lastTool.current === tool) return
    lastTool.current = tool
    endOpenEditor()
  })

  const onDown = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (disabled || !tool || e.button !== 0) return
    e.preventDefault()
    layer.current?.setPointerCapture?.(e.pointerId)
    const p = pointAt(e)
    if (tool === 'eraser') {
      begin()
      gesture.current = { kind: 'erase' }
      setDrawings((list) => erase(list, p, W))
      return
    }
    const base = drawingBase(color)
    if (tool === 'text' || tool === 'sticky') {
      begin()
      const d: Drawing = {
        ...base,
        kind: tool,
        x: p.x,
        y: p.y,
        w: tool === 'text' ? 0.24 : 0.18,
        h: tool === 'text' ? 40 : 110,
        text: '',
      }
      setDrawings((list) => [...list, d])
      setSelected(d.id)
      setEditing(d.id)
      return
    }
    if (tool === 'pen' || tool === 'highlighter') {
      const w = tool === 'highlighter' ? Math.max(10, 4 * width) : width
      setDraft({ ...base, kind: tool, width: w, points: [p] })
    } else {
      setDraft({ ...base, kind: tool, width, x: p.x, y: p.y, x2: p.x, y2: p.y })
    }
    gesture.current = { kind: 'draw', id: base.id }
  }

  const onMove = (e: ReactPointerEvent<SVGSVGElement>) => {
    const g = gesture.current
    if (!g) return
    const p = pointAt(e)
    if (g.kind === 'erase') setDrawings((list) => erase(list, p, W))
    else if (g.kind === 'draw') {
      setDraft((d) => {
        if (!d) return d
        if (d.points) {
          const last = d.points[d.points.length - 1]
          if (Math.hypot((p.x - last.x) * W, p.y - last.y) < MIN_POINT_GAP) return d
          return { ...d, points: [...d.points, p] }
        }
        return { ...d, x2: p.x, y2: p.y }
      })
    } else if (g.kind === 'move') {
      const next = moved(g.original, p.x - g.from.x, p.y - g.from.y)
      setDrawings((list) => list.map((d) => (d.id === g.id ? next : d)))
    } else {
      const o = g.original
      const next =
        o.kind === 'text' || o.kind === 'sticky'
          ? { ...o, w: Math.max(0.05, p.x - (o.x ?? 0)), h: Math.max(28, p.y - (o.y ?? 0)) }
          : { ...o, x2: p.x, y2: p.y }
      setDrawings((list) => list.map((d) => (d.id === g.id ? next : d)))
    }
  }

  const onUp = () => {
    const g = gesture.current
    gesture.current = null
    if (g?.kind !== 'draw' || !draft) return
    const d = draft
    setDraft(null)
    const keep = d.points ? d.points.length > 1 : shapeBigEnough(d, W)
    if (!keep) return
    begin()
    setDrawings((list) => [...list, d])
  }

  const startMove = (e: ReactPointerEvent, d: Drawing, resize = false) => {
    if (tool || disabled || e.button !== 0) return
    e.stopPropagation()
    e.preventDefault()
    setSelected(d.id)
    begin()
    gesture.current = resize
      ? { kind: 'resize', id: d.id, original: d }
      : { kind: 'move', id: d.id, from: pointAt(e), original: d }
    const move = (ev: PointerEvent) => onMove(ev as unknown as ReactPointerEvent<SVGSVGElement>)
    const up = () => {
      gesture.current = null
      window.removeEventListener('pointermove', move)
      window.removeEventListener('pointerup', up)
    }
    window.addEventListener('pointermove', move)
    window.addEventListener('pointerup', up)
  }

  const shape = (d: Drawing, isDraft = false) => {
    const common = {
      stroke: d.color,
      strokeWidth: d.width ?? 3,
      fill: 'none',
      strokeLinecap: (d.kind === 'highlighter' ? 'butt' : 'round') as 'butt' | 'round',
      strokeLinejoin: 'round' as const,
      opacity: d.kind === 'highlighter' ? 0.32 : 1,
    }
    const x1 = (d.x ?? 0) * W
    const x2 = (d.x2 ?? 0) * W
    const y1 = d.y ?? 0
    const y2 = d.y2 ?? 0
    let body
    switch (d.kind) {
      case 'pen':
      case 'highlighter':
        body = <path d={smoothPath(d.points ?? [], W)} {...common} />
        break
      case 'rect':
        body = (
          <rect
            x={Math.min(x1, x2)}
            y={Math.min(y1, y2)}
            width={Math.abs(x2 - x1)}
            height={Math.abs(y2 - y1)}
            rx={6}
            {...common}
          />
        )
        break
      case 'ellipse':
        body = (
          <ellipse
            cx={(x1 + x2) / 2}
            cy={(y1 + y2) / 2}
            rx={Math.abs(x2 - x1) / 2}
            ry={Math.abs(y2 - y1) / 2}
            {...common}
          />
        )
        break
      case 'line':
      case 'arrow':
        body = (
          <line
            x1={x1}
            y1={y1}
            x2={x2}
            y2={y2}
            {...common}
            markerEnd={d.kind === 'arrow' && PALETTE.has(d.color) ? `url(#quarn-arrow-${d.color.slice(1)})` : undefined}
          />
        )
        break
      default:
        return null
    }
    const b = boxOf(d, W)
    return (
      <g
        key={d.id}
        data-drawing-id={isDraft ? undefined : d.id}
        onPointerDown={(e) => !isDraft && startMove(e, d)}
        style={{ cursor: tool ? undefined : 'move', pointerEvents: tool ? 'none' : 'visiblePainted' }}
      >
        {body}
        {selected === d.id && (
          <>
            <rect
              x={b.left - 6}
              y={b.top - 6}
              width={b.right - b.left + 12}
              height={b.bottom - b.top + 12}
              fill="none"
              stroke="currentColor"
              strokeDasharray="4 3"
            />
            {!d.points && (
              <rect
                x={b.right - 4}
                y={b.bottom - 4}
                width={8}
                height={8}
                fill="currentColor"
                style={{ cursor: 'nwse-resize' }}
                onPointerDown={(e) => startMove(e, d, true)}
              />
            )}
          </>
        )}
      </g>
    )
  }

  const boxes = drawings.filter((d) => d.kind === 'text' || d.kind === 'sticky')
  return (
    <div
      className="pointer-events-none absolute inset-0"
      data-annotation-skip=""
      style={{ width: W, height: size.height }}
    >
      <svg
        ref={layer}
        className="absolute inset-0 h-full w-full overflow-visible"
        data-testid="drawing-layer"
        style={{
          pointerEvents: tool && !disabled ? 'auto' : 'none',
          cursor: tool ? 'crosshair' : undefined,
          touchAction: 'none',
        }}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
      >
        <defs>
          {drawingColors.map((c) => (
            <marker
              key={c.id}
              id={`quarn-arrow-${c.value.slice(1)}`}
              viewBox="0 0 10 10"
              refX="8"
              refY="5"
              markerWidth="6"
              markerHeight="6"
              orient="auto-start-reverse"
            >
              <path d="M0,0 L10,5 L0,10 z" fill={c.value} />
            </marker>
          ))}
        </defs>
        {drawings.map((d) => shape(d))}
        {draft && shape(draft, true)}
      </svg>
      {boxes.map((d) => {
        const style = {
          left: (d.x ?? 0) * W,
          top: d.y ?? 0,
          width: (d.w ?? 0.2) * W,
          minHeight: d.h ?? 40,
          color: d.color,
          pointerEvents: (tool ? 'none' : 'auto') as 'none' | 'auto',
          ...(d.kind === 'sticky'
            ? {
                background: `color-mix(in srgb, ${d.color} 18%, var(--surface, #fff))`,
                border: `1px solid color-mix(in srgb, ${d.color} 45%, transparent)`,
              }
            : {}),
        }
        return (
          <div
            key={d.id}
            data-drawing-id={d.id}
            className={`absolute rounded p-1 text-sm font-semibold ${selected === d.id ? 'outline-dashed outline-1 outline-offset-[6px]' : ''}`}
            style={style}
            title="Double-click to edit"
            onPointerDown={(e) => editing !== d.id && startMove(e, d)}
            onDoubleClick={() => setEditing(d.id)}
          >
            {editing === d.id ? (
              <textarea
                ref={field}
                autoFocus
                defaultValue={d.text}
                placeholder={d.kind === 'sticky' ? 'Sticky note…' : 'Text…'}
                className="h-full w-full resize-none bg-transparent outline-none"
                onBlur={(e) => endEditing(d.id, e.currentTarget.value)}
                onKeyDown={(e) => {
                  e.stopPropagation()
                  if (e.key === 'Escape' || (e.key === 'Enter' && !e.shiftKey && d.kind === 'text')) {
                    e.preventDefault()
                    endEditing(d.id, e.currentTarget.value)
                  }
                }}
              />
            ) : (
              <span className="whitespace-pre-wrap">{d.text || (d.kind === 'sticky' ? 'Sticky note…' : 'Text…')}</span>
            )}
            {selected === d.id && editing !== d.id && !tool && (
              <span
                aria-hidden
                className="absolute -bottom-1 -right-1 h-2 w-2 bg-current"
                style={{ cursor: 'nwse-resize' }}
                onPointerDown={(e) => startMove(e, d, true)}
              />
            )}
          </div>
        )
      })}
    </div>
  )
}
