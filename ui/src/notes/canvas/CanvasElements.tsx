// The board's drawn document: connectors, strokes and lines, then the boxed elements (shapes,
// images, text and sticky notes) above them. It draws the elements it is given, so a caller can hand
// it only those in view. Every element is drawn by a memoised component of its own, and elements are
// replaced rather than changed, so a change redraws only what it changed. The React element of each
// drawn element is kept with the element, so a list that gains or loses elements (a zoom or a pan
// that moves the window) makes elements only for those it gains, and React passes over the rest.

import { memo, useMemo, type ReactElement, type ReactNode } from 'react'
import { drawingColors, smoothPath } from '../drawingGeometry'
import { displayImageSrc } from '../userNotes'
import {
  connectorBetween,
  fontFamilies,
  isDrawingColor,
  shapeOutline,
  SHAPE_FILL_OPACITY,
  SHAPE_STROKE_WIDTH,
  textStyleOf,
  type CanvasElement,
  type Connector,
  type TextStyle,
} from './canvasDocument'

const STICKY_DEFAULT = '#f59e0b'
export const HALO = 'rgba(59, 130, 246, 0.35)'

const isPath = (e: CanvasElement) => e.kind === 'stroke' || e.kind === 'line'

/** The visible elements in drawing order: strokes, lines, shapes, text and notes, images on top. */
export function drawOrder(elements: CanvasElement[]): CanvasElement[] {
  const rank = (e: CanvasElement) =>
    e.kind === 'stroke' ? 1 : e.kind === 'line' ? 2 : e.kind === 'shape' ? 4 : e.kind === 'image' ? 6 : 5
  return elements.filter((e) => !e.hidden).sort((a, b) => rank(a) - rank(b))
}

/** The arrow heads of lines and connectors, one per drawing colour. */
export const ArrowHeads = memo(function ArrowHeads() {
  return (
    <defs>
      {[...drawingColors.map((c) => c.value)].map((c) => (
        <marker
          key={c}
          id={`head-${c.slice(1)}`}
          viewBox="0 0 10 10"
          refX="9"
          refY="5"
          markerWidth="7"
          markerHeight="7"
          orient="auto-start-reverse"
        >
          <path d="M0,0 L10,5 L0,10 Z" fill={c} />
        </marker>
      ))}
    </defs>
  )
})

export interface ElementsLayerProps {
  elements: CanvasElement[]
  connectors: Connector[]
  /** Every element of the board by id, for the connectors' ends; made from `elements` when absent. */
  byId?: Map<string, CanvasElement>
  selected: string[]
  selectedConnector: string | null
  editing: string | null
  /** Drawn above the strokes and lines and below the boxed elements. */
  between?: ReactNode
}

export function ElementsLayer({
  elements,
  connectors,
  byId,
  selected,
  selectedConnector,
  editing,
  between,
}: ElementsLayerProps) {
  const layers = useMemo(() => drawOrder(elements), [elements])
  const ends = useMemo(() => byId ?? new Map(elements.map((e) => [e.id, e])), [byId, elements])
  // The same lists as last time are the same React elements, which React does not walk again: a
  // pan or a drag that leaves them alone costs nothing here.
  const below = useMemo(() => {
    const chosen = new Set(selected)
    return (
      <>
        {connectors.map((c) => connectorNode(c, ends.get(c.from), ends.get(c.to), c.id === selectedConnector))}
        {layers.filter(isPath).map((e) => pathNode(e, chosen.has(e.id)))}
      </>
    )
  }, [connectors, ends, layers, selected, selectedConnector])
  const above = useMemo(() => {
    const chosen = new Set(selected)
    return layers.filter((e) => !isPath(e)).map((e) => boxNode(e, chosen.has(e.id), editing === e.id))
  }, [layers, selected, editing])
  return (
    <>
      {below}
      {between}
      {above}
    </>
  )
}

// The React element last made for an element or a connector, with what it was made from: the same
// inputs answer the same React element.
const pathNodes = new WeakMap<CanvasElement, { selected: boolean; node: ReactElement }>()
const boxNodes = new WeakMap<CanvasElement, { selected: boolean; editing: boolean; node: ReactElement }>()
const connectorNodes = new WeakMap<
  Connector,
  { from: CanvasElement | undefined; to: CanvasElement | undefined; selected: boolean; node: ReactElement }
>()

function pathNode(el: CanvasElement, selected: boolean): ReactElement {
  const known = pathNodes.get(el)
  if (known && known.selected === selected) return known.node
  const node = <PathElement key={el.id} el={el} selected={selected} />
  pathNodes.set(el, { selected, node })
  return node
}

function boxNode(el: CanvasElement, selected: boolean, editing: boolean): ReactElement {
  const known = boxNodes.get(el)
  if (known && known.selected === selected && known.editing === editing) return known.node
  const node = <BoxElement key={el.id} el={el} selected={selected} editing={editing} />
  boxNodes.set(el, { selected, editing, node })
  return node
}

function connectorNode(
  c: Connector,
  from: CanvasElement | undefined,
  to: CanvasElement | undefined,
  selected: boolean,
): ReactElement {
  const known = connectorNodes.get(c)
  if (known && known.from === from && known.to === to && known.selected === selected) return known.node
  const node = <ConnectorPath key={c.id} c={c} from={from} to={to} selected={selected} />
  connectorNodes.set(c, { from, to, selected, node })
  return node
}

const ConnectorPath = memo(function ConnectorPath({
  c,
  from,
  to,
  selected,
}: {
  c: Connector
  from: CanvasElement | undefined
  to: CanvasElement | undefined
  selected: boolean
}) {
  const g = connectorBetween(c, from, to)
  if (!g) return null
  const d = `M${g.points.map((p) => `${p.x},${p.y}`).join(' L')}`
  const head = `url(#head-${g.headColor.slice(1)})`
  return (
    <g data-connector={c.id}>
      {selected && <path d={d} stroke={HALO} strokeWidth={c.width + 8} fill="none" />}
      <path
        d={d}
        fill="none"
        stroke={c.color}
        strokeWidth={c.width}
        strokeDasharray={c.dashed ? '6 5' : undefined}
        markerEnd={c.arrow !== 'none' ? head : undefined}
        markerStart={c.arrow === 'both' ? head : undefined}
      />
    </g>
  )
})

export function textCss(s: TextStyle): React.CSSProperties {
  return {
    fontFamily: fontFamilies.find((f) => f.id === s.fontFamily)?.css,
    fontSize: s.fontSize,
    fontWeight: s.bold ? 700 : 500,
    fontStyle: s.italic ? 'italic' : 'normal',
    textDecoration: s.underline ? 'underline' : 'none',
    color: s.color ?? 'var(--text-h)',
    background: s.bg ?? undefined,
    textAlign: s.align,
  }
}

function listed(text: string, list: TextStyle['list']): string {
  if (!list) return text
  return text
    .split('\n')
    .map((line, i) => (list === 'bullet' ? `•  ${line}` : `${i + 1}. ${line}`))
    .join('\n')
}

export const PathElement = memo(function PathElement({ el, selected }: { el: CanvasElement; selected: boolean }) {
  const pts = el.points ?? []
  const smooth = el.kind === 'stroke' || el.curved
  const d = smooth ? smoothPath(pts, 1) : `M${pts.map((p) => `${p.x},${p.y}`).join(' L')}`
  const head = el.kind === 'line' && isDrawingColor(el.color) ? `url(#head-${String(el.color).slice(1)})` : undefined
  return (
    <g data-element={el.id} opacity={el.locked ? 0.85 : 1}>
      {selected && <path d={d} stroke={HALO} strokeWidth={(el.width ?? 2) + 8} fill="none" strokeLinecap="round" />}
      <path
        d={d}
        fill="none"
        stroke={el.color ?? drawingColors[0].value}
        strokeWidth={el.width ?? 2}
        strokeOpacity={el.kind === 'stroke' ? (el.opacity ?? 1) : 1}
        strokeLinecap={el.toolStyle === 'highlighter' ? 'butt' : 'round'}
        strokeLinejoin="round"
        strokeDasharray={el.kind === 'line' && el.dashed ? '7 5' : undefined}
        markerEnd={el.arrow === 'end' || el.arrow === 'both' ? head : undefined}
        markerStart={el.arrow === 'both' ? head : undefined}
      />
    </g>
  )
})

export const BoxElement = memo(function BoxElement({
  el,
  selected,
  editing,
}: {
  el: CanvasElement
  selected: boolean
  editing: boolean
}) {
  const x = el.x ?? 0
  const y = el.y ?? 0
  const w = Math.max(1, el.w ?? 1)
  const h = Math.max(1, el.h ?? 1)
  const rot = el.rotation ? ` rotate(${el.rotation} ${w / 2} ${h / 2})` : ''
  const style = textStyleOf(el)
  const lock = el.locked && selected && (
    <text x={w - 4} y={-6} fontSize={12} textAnchor="end">
      🔒
    </text>
  )
  const label = !editing && el.text && (
    <foreignObject x={0} y={0} width={w} height={h} pointerEvents="none">
      <div
        className="flex h-full w-full whitespace-pre-wrap break-words p-2"
        style={{
          ...textCss(style),
          alignItems: el.kind === 'shape' ? 'center' : 'flex-start',
          justifyContent: style.align === 'center' ? 'center' : style.align === 'right' ? 'flex-end' : 'flex-start',
        }}
      >
        <span style={{ background: style.bg ?? undefined }}>{listed(el.text, style.list)}</span>
      </div>
    </foreignObject>
  )
  if (el.kind === 'shape') {
    const o = shapeOutline(el.shapeKind ?? 'rect', w, h)
    const common = {
      stroke: el.color ?? drawingColors[0].value,
      strokeWidth: el.strokeWidth ?? SHAPE_STROKE_WIDTH,
      strokeDasharray: el.strokeStyle === 'dashed' ? '7 5' : undefined,
      fill: el.fill ?? 'none',
      fillOpacity: el.fill ? (el.fillOpacity ?? SHAPE_FILL_OPACITY) : undefined,
    }
    return (
      <g data-element={el.id} transform={`translate(${x} ${y})${rot}`} opacity={el.locked ? 0.85 : 1}>
        {o.type === 'rect' ? (
          <rect width={w} height={h} rx={o.rx} {...common} />
        ) : o.type === 'ellipse' ? (
          <ellipse cx={w / 2} cy={h / 2} rx={w / 2} ry={h / 2} {...common} />
        ) : (
          <path d={o.d} {...common} />
        )}
        {label}
        {lock}
      </g>
    )
  }
  if (el.kind === 'image') {
    const crop = el.crop
    const nw = el.naturalW || w
    const nh = el.naturalH || h
    const flip = `${el.flipX ? `translate(${w} 0) scale(-1 1)` : ''}${el.flipY ? ` translate(0 ${h}) scale(1 -1)` : ''}`
    return (
      <g data-element={el.id} transform={`translate(${x} ${y})${rot}`} opacity={el.locked ? 0.85 : 1}>
        <g transform={flip || undefined}>
          {crop ? (
            <svg
              width={w}
              height={h}
              viewBox={`${crop.x * nw} ${crop.y * nh} ${crop.w * nw} ${crop.h * nh}`}
              preserveAspectRatio="none"
            >
              <image href={displayImageSrc(el.src ?? '')} width={nw} height={nh} preserveAspectRatio="none" />
            </svg>
          ) : (
            <image href={displayImageSrc(el.src ?? '')} width={w} height={h} preserveAspectRatio="xMidYMid meet" />
          )}
        </g>
        {selected && <rect width={w} height={h} fill="none" stroke="#3b82f6" strokeWidth={1} />}
        {lock}
      </g>
    )
  }
  // text and sticky notes
  const tint = el.kind === 'sticky' ? (el.color ?? STICKY_DEFAULT) : null
  return (
    <g data-element={el.id} transform={`translate(${x} ${y})`} opacity={el.locked ? 0.85 : 1}>
      <rect
        width={w}
        height={h}
        rx={el.kind === 'sticky' ? 6 : 4}
        fill={tint ?? 'transparent'}
        fillOpacity={tint ? 0.2 : 0}
        stroke={tint ?? (selected ? '#3b82f6' : 'transparent')}
        strokeOpacity={tint ? 0.5 : 1}
        strokeDasharray={!tint ? '4 3' : undefined}
      />
      {label}
      {lock}
    </g>
  )
})
