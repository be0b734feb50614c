// What the board draws over its elements while someone works on them: the selection's handles and
// outlines, snapping guides, the polyline being clicked, the text editor, the marquee and the crop
// frame. All of it is in world units inside the board's transform; strokes keep their screen width.

import type { RefObject } from 'react'
import { boxOf, textStyleOf, type Box, type CanvasElement, type Point } from './canvasDocument'
import { textCss } from './CanvasElements'
import * as m from './canvasModel'

const SELECTION = '#3b82f6'

const dashes = (scale: number) => `${4 / scale} ${3 / scale}`

export function Guides({ guides, scale }: { guides: m.Guide[]; scale: number }) {
  return guides.map((g, i) => {
    const ends =
      g.axis === 'x' ? { x1: g.at, x2: g.at, y1: g.from, y2: g.to } : { y1: g.at, y2: g.at, x1: g.from, x2: g.to }
    return (
      <line
        key={i}
        data-testid="canvas-guide"
        {...ends}
        stroke={m.GUIDE_COLOR}
        strokeWidth={1 / scale}
        strokeDasharray={dashes(scale)}
      />
    )
  })
}

export function PolylinePreview({ points, color }: { points: Point[]; color: string }) {
  return (
    <path
      d={`M${points.map((p) => `${p.x},${p.y}`).join(' L')}`}
      fill="none"
      stroke={color}
      strokeWidth={2.5}
      data-testid="canvas-polyline"
    />
  )
}

/** One selected element gets its handles; several get an outline each. */
export function SelectionMarks({
  elements,
  selected,
  scale,
}: {
  elements: CanvasElement[]
  selected: string[]
  scale: number
}) {
  if (selected.length === 1) {
    const el = elements.find((e) => e.id === selected[0])
    return el && !el.locked && !el.hidden ? <Handles el={el} scale={scale} /> : null
  }
  if (selected.length === 0) return null
  return elements
    .filter((e) => selected.includes(e.id) && !e.hidden && boxOf(e))
    .map((e) => {
      const b = boxOf(e)!
      return (
        <rect
          key={e.id}
          x={b.x - 4 / scale}
          y={b.y - 4 / scale}
          width={b.w + 8 / scale}
          height={b.h + 8 / scale}
          fill="none"
          stroke={SELECTION}
          strokeWidth={1 / scale}
          strokeDasharray={dashes(scale)}
        />
      )
    })
}

/** The field a text, note or shape is edited in, laid over the element. */
export function TextEditor({
  el,
  text,
  styleBar,
  onText,
  onEnd,
}: {
  el: CanvasElement
  text: string
  /** Focus moving into the style bar keeps the edit open. */
  styleBar: RefObject<HTMLDivElement | null>
  onText: (text: string) => void
  onEnd: () => void
}) {
  return (
    <foreignObject x={el.x} y={el.y} width={el.w} height={Math.max(el.h ?? 44, 44)}>
      <textarea
        autoFocus
        aria-label="Canvas text"
        value={text}
        className="h-full w-full resize-none border-none bg-transparent p-2 outline-none"
        style={textCss(textStyleOf(el))}
        onChange={(e) => onText(e.target.value)}
        onBlur={(e) => {
          // choosing a font or size in the style bar keeps the edit open
          if (e.relatedTarget instanceof Node && styleBar.current?.contains(e.relatedTarget)) return
          onEnd()
        }}
        onPointerDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault()
            onEnd()
          }
        }}
      />
    </foreignObject>
  )
}

export function Marquee({ box, scale }: { box: Box; scale: number }) {
  return (
    <rect
      x={box.x}
      y={box.y}
      width={box.w}
      height={box.h}
      fill="rgba(59,130,246,0.08)"
      stroke={SELECTION}
      strokeWidth={1 / scale}
    />
  )
}

export function CropFrame({ box, scale }: { box: Box; scale: number }) {
  return (
    <rect
      data-testid="canvas-crop"
      x={box.x}
      y={box.y}
      width={box.w}
      height={box.h}
      fill="rgba(255,255,255,0.12)"
      stroke={SELECTION}
      strokeWidth={2 / scale}
      strokeDasharray={`${6 / scale} ${4 / scale}`}
    />
  )
}

function Handles({ el, scale }: { el: CanvasElement; scale: number }) {
  const b = boxOf(el)
  if (!b || (el.kind !== 'shape' && el.kind !== 'text' && el.kind !== 'sticky' && el.kind !== 'image')) {
    return null
  }
  const s = 10 / scale
  const rot =
    el.rotation && el.kind !== 'text' && el.kind !== 'sticky'
      ? `rotate(${el.rotation} ${b.x + b.w / 2} ${b.y + b.h / 2})`
      : undefined
  const square = (name: string, cx: number, cy: number, cursor: string) => (
    <rect
      data-handle={name}
      x={cx - s / 2}
      y={cy - s / 2}
      width={s}
      height={s}
      fill="#ffffff"
      stroke="#3b82f6"
      strokeWidth={1.5 / scale}
      style={{ cursor }}
    />
  )
  return (
    <g transform={rot} data-testid="canvas-handles">
      <rect
        x={b.x - 4 / scale}
        y={b.y - 4 / scale}
        width={b.w + 8 / scale}
        height={b.h + 8 / scale}
        fill="none"
        stroke="#3b82f6"
        strokeWidth={1 / scale}
        strokeDasharray={`${4 / scale} ${3 / scale}`}
        pointerEvents="none"
      />
      {square('br', b.x + b.w, b.y + b.h, 'nwse-resize')}
      {el.kind === 'shape' && square('tl', b.x, b.y, 'nwse-resize')}
      {(el.kind === 'shape' || el.kind === 'image') && (
        <g data-handle="rotate" style={{ cursor: 'grab' }}>
          <title>Drag to rotate</title>
          <line
            x1={b.x + b.w / 2}
            x2={b.x + b.w / 2}
            y1={b.y}
            y2={b.y - 22 / scale}
            stroke="#3b82f6"
            strokeWidth={1 / scale}
          />
          <circle
            cx={b.x + b.w / 2}
            cy={b.y - 26 / scale}
            r={5 / scale}
            fill="#ffffff"
            stroke="#3b82f6"
            strokeWidth={1.5 / scale}
          />
        </g>
      )}
    </g>
  )
}
