// Canvas documents (".canvas" files of the notes folder) are JSON: elements in drawing order, the
// connectors between them and the remembered view. Older files are brought up to date when read;
// the workspace parses the stored text again after every change, so the same rules apply at once
// to whatever the editor inserts.

import { drawingColors } from '../drawingGeometry'

export interface Point {
  x: number
  y: number
}

export type ToolStyle = 'pen' | 'pencil' | 'brush' | 'highlighter'
export type ArrowHeads = 'none' | 'end' | 'both'
export type ShapeKind =
  | 'rect'
  | 'rect-rounded'
  | 'ellipse'
  | 'triangle'
  | 'diamond'
  | 'pentagon'
  | 'hexagon'
  | 'parallelogram'
  | 'cylinder'
  | 'cloud'
  | 'star'
  | 'speech'
  | 'callout'

export type FontFamily = 'sans' | 'serif' | 'mono' | 'display'

export interface TextStyle {
  fontFamily: FontFamily
  fontSize: number
  bold: boolean
  italic: boolean
  underline: boolean
  color: string | null
  bg: string | null
  align: 'left' | 'center' | 'right'
  list: null | 'bullet' | 'number'
}

export interface Crop {
  x: number
  y: number
  w: number
  h: number
}

/** One element; which fields it carries depends on its kind. Unknown fields are kept as they are. */
export interface CanvasElement {
  id: string
  kind: 'stroke' | 'line' | 'shape' | 'text' | 'sticky' | 'image' | string
  groupId?: string
  locked?: boolean
  hidden?: boolean
  // stroke, line
  toolStyle?: ToolStyle
  points?: Point[]
  width?: number
  opacity?: number
  arrow?: ArrowHeads
  dashed?: boolean
  curved?: boolean
  // boxes
  x?: number
  y?: number
  w?: number
  h?: number
  color?: string | null
  // shape
  shapeKind?: string
  fill?: string | null
  fillOpacity?: number
  strokeWidth?: number
  strokeStyle?: 'dashed' | null
  text?: string
  textStyle?: Partial<TextStyle>
  rotation?: number
  // image
  src?: string
  naturalW?: number
  naturalH?: number
  flipX?: boolean
  flipY?: boolean
  crop?: Crop | null
  [key: string]: unknown
}

export interface Connector {
  id: string
  from: string
  to: string
  color: string
  width: number
  arrow: ArrowHeads
  routing: 'straight' | 'elbow'
  dashed: boolean
  [key: string]: unknown
}

export interface CanvasView {
  x: number
  y: number
  scale: number
}

export interface CanvasDocument {
  version: 2
  elements: CanvasElement[]
  connectors: Connector[]
  view: CanvasView
}

export function emptyCanvas(): CanvasDocument {
  return { version: 2, elements: [], connectors: [], view: { x: 0, y: 0, scale: 1 } }
}

export const freehandStyles: Record<ToolStyle, { width: number; opacity: number }> = {
  pen: { width: 3, opacity: 1 },
  pencil: { width: 1.5, opacity: 0.85 },
  brush: { width: 9, opacity: 1 },
  highlighter: { width: 16, opacity: 0.35 },
}

export const defaultTextStyle: TextStyle = {
  fontFamily: 'sans',
  fontSize: 16,
  bold: false,
  italic: false,
  underline: false,
  color: null,
  bg: null,
  align: 'left',
  list: null,
}

export const fontFamilies: { id: FontFamily; label: string; css: string }[] = [
  { id: 'sans', label: 'Sans', css: 'Inter, system-ui, sans-serif' },
  { id: 'serif', label: 'Serif', css: "Georgia, 'Times New Roman', serif" },
  { id: 'mono', label: 'Mono', css: "'JetBrains Mono', ui-monospace, monospace" },
  { id: 'display', label: 'Display', css: "'Space Grotesk', sans-serif" },
]

export const shapeKinds: { id: ShapeKind; label: string }[] = [
  { id: 'rect', label: 'Rectangle' },
  { id: 'rect-rounded', label: 'Rounded rectangle' },
  { id: 'ellipse', label: 'Circle / ellipse' },
  { id: 'triangle', label: 'Triangle' },
  { id: 'diamond', label: 'Diamond' },
  { id: 'pentagon', label: 'Pentagon' },
  { id: 'hexagon', label: 'Hexagon' },
  { id: 'parallelogram', label: 'Parallelogram' },
  { id: 'cylinder', label: 'Cylinder (database)' },
  { id: 'cloud', label: 'Cloud' },
  { id: 'star', label: 'Star' },
  { id: 'speech', label: 'Speech bubble' },
  { id: 'callout', label: 'Callout box' },
]

export const SHAPE_FILL_OPACITY = 0.15
export const SHAPE_STROKE_WIDTH = 2

/** The style an element's text is drawn with: its own fields over the defaults. */
export function textStyleOf(el: CanvasElement): TextStyle {
  const base = el.kind === 'shape' ? { ...defaultTextStyle, align: 'center' as const } : defaultTextStyle
  return { ...base, ...(el.textStyle ?? {}) }
}

// --- reading -----------------------------------------------------------------------------------

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function migrateElement(el: unknown): unknown {
  if (!isObject(el)) return el
  if (el.kind === 'box') return { ...el, kind: 'shape', shapeKind: 'rect' }
  if (el.kind === 'ellipse' && el.shapeKind === undefined) return { ...el, kind: 'shape', shapeKind: 'ellipse' }
  if (el.kind === 'stroke' && el.toolStyle === undefined) return { ...el, toolStyle: 'pen' }
  return el
}

const CONNECTOR_DEFAULTS = { arrow: 'end', routing: 'straight', dashed: false, width: 2 }

/** A connector with the defaults under its own fields; the same object when it has them all. */
function withDefaults(c: unknown): unknown {
  if (isObject(c) && Object.keys(CONNECTOR_DEFAULTS).every((k) => k in c)) return c
  return { ...CONNECTOR_DEFAULTS, ...(isObject(c) ? c : {}) }
}

function fromValue(value: Record<string, unknown>): CanvasDocument {
  const elements = Array.isArray(value.elements) ? value.elements.map(migrateElement) : []
  const connectors = Array.isArray(value.connectors) ? value.connectors.map(withDefaults) : []
  const view = isObject(value.view) ? (value.view as unknown as CanvasView) : { x: 0, y: 0, scale: 1 }
  return { version: 2, elements: elements as CanvasElement[], connectors: connectors as Connector[], view }
}

/**
 * A document as the reading rules leave it, without a text in between: the same object when they
 * change nothing, and otherwise the same element and connector objects wherever they change none.
 */
export function normaliseCanvas(doc: CanvasDocument): CanvasDocument {
  const next = fromValue(doc as unknown as Record<string, unknown>)
  const same = <T>(a: T[], b: unknown) => Array.isArray(b) && a.length === b.length && a.every((x, i) => x === b[i])
  if (
    doc.version === 2 &&
    next.view === doc.view &&
    same(next.elements, doc.elements) &&
    same(next.connectors, doc.connectors) &&
    Object.keys(doc).length === 4
  )
    return doc
  return {
    ...next,
    elements: same(next.elements, doc.elements) ? doc.elements : next.elements,
    connectors: same(next.connectors, doc.connectors) ? doc.connectors : next.connectors,
  }
}

/** A document the editor handed out, with the text it was stored as. */
export interface WrittenCanvas {
  text: string
  doc: CanvasDocument
}

/**
 * The document a text holds, given what the editor itself last wrote: its own text coming back is
 * its own document again, neither parsed nor drawn anew; any other text is read.
 */
export function readAfterWrite(text: string, own: WrittenCanvas | null): ReturnType<typeof readCanvas> {
  return own && own.text === text ? { doc: own.doc } : readCanvas(text)
}

/**
 * The document a file holds, or why it cannot be read: blank text is the empty document; text that
 * is not JSON, or JSON that is not an object, is an error, and the caller must leave the file alone.
 */
export function readCanvas(text: string): { doc: CanvasDocument } | { error: string } {
  if (text.trim() === '') return { doc: emptyCanvas() }
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch (err) {
    return { error: err instanceof Error ? err.message : String(err) }
  }
  if (!isObject(value)) return { error: 'the file does not hold a canvas object' }
  return { doc: fromValue(value) }
}

/** The document a text holds; text that does not read gives the empty document. */
export function parseCanvas(text: string): CanvasDocument {
  const read = readCanvas(text)
  return 'doc' in read ? read.doc : emptyCanvas()
}

export const serializeCanvas = (doc: CanvasDocument) => JSON.stringify(doc, null, 2)

// --- shapes ------------------------------------------------------------------------------------

export type Outline = { type: 'rect'; rx: number } | { type: 'ellipse' } | { type: 'path'; d: string }

const f = (n: number) => Math.round(n * 1000) / 1000
const poly = (pts: [number, number][]) => `M${pts.map(([x, y]) => `${f(x)},${f(y)}`).join(' L')} Z`

function regular(n: number, start: number, w: number, h: number): [number, number][] {
  return Array.from({ length: n }, (_, i) => {
    const a = ((start + (360 / n) * i) * Math.PI) / 180
    return [w / 2 + (w / 2) * Math.cos(a), h / 2 + (h / 2) * Math.sin(a)]
  })
}

/**
 * The points of the star outline in a w × h box: five points on a circle of radius min(w, h)/2
 * with the inner corners at 0.42 of it, first point straight up, stretched so that the star fills
 * the box (a regular star reaches only 95 % of its circle's width and 90 % of its height).
 */
export function starPoints(w: number, h: number): [number, number][] {
  const r = Math.min(w, h) / 2
  const pts = Array.from({ length: 10 }, (_, i) => {
    const a = ((-90 + 36 * i) * Math.PI) / 180
    const rr = i % 2 === 0 ? r : 0.42 * r
    return [rr * Math.cos(a), rr * Math.sin(a)] as [number, number]
  })
  const xs = pts.map((p) => p[0])
  const ys = pts.map((p) => p[1])
  const x0 = Math.min(...xs)
  const y0 = Math.min(...ys)
  const sx = w / (Math.max(...xs) - x0)
  const sy = h / (Math.max(...ys) - y0)
  return pts.map(([x, y]) => [(x - x0) * sx, (y - y0) * sy])
}

function roundedBox(w: number, h: number, r: number): string {
  return (
    `M${f(r)},0 L${f(w - r)},0 A${f(r)},${f(r)} 0 0 1 ${f(w)},${f(r)} L${f(w)},${f(h - r)} ` +
    `A${f(r)},${f(r)} 0 0 1 ${f(w - r)},${f(h)} L${f(r)},${f(h)} A${f(r)},${f(r)} 0 0 1 0,${f(h - r)} ` +
    `L0,${f(r)} A${f(r)},${f(r)} 0 0 1 ${f(r)},0 Z`
  )
}

/** The outline of a shape kind in a box of that size, origin at the top left. */
export function shapeOutline(kind: string, width: number, height: number): Outline {
  const w = Math.max(1, width)
  const h = Math.max(1, height)
  switch (kind) {
    case 'rect-rounded':
      return { type: 'rect', rx: Math.min(10, w / 2, h / 2) }
    case 'ellipse':
      return { type: 'ellipse' }
    case 'triangle':
      return {
        type: 'path',
        d: poly([
          [w / 2, 0],
          [w, h],
          [0, h],
        ]),
      }
    case 'diamond':
      return {
        type: 'path',
        d: poly([
          [w / 2, 0],
          [w, h / 2],
          [w / 2, h],
          [0, h / 2],
        ]),
      }
    case 'parallelogram':
      return {
        type: 'path',
        d: poly([
          [0.25 * w, 0],
          [w, 0],
          [0.75 * w, h],
          [0, h],
        ]),
      }
    case 'pentagon':
      return { type: 'path', d: poly(regular(5, -90, w, h)) }
    case 'hexagon':
      return { type: 'path', d: poly(regular(6, -60, w, h)) }
    case 'star':
      return { type: 'path', d: poly(starPoints(w, h)) }
    case 'cloud': {
      const b = 0.72 * h
      const p = (x: number, y: number) => `${f(x)},${f(y)}`
      return {
        type: 'path',
        d:
          `M${p(0.08 * w, b)} C${p(-0.02 * w, b)} ${p(-0.02 * w, 0.42 * h)} ${p(0.14 * w, 0.4 * h)} ` +
          `C${p(0.12 * w, 0.14 * h)} ${p(0.4 * w, 0.02 * h)} ${p(0.48 * w, 0.22 * h)} ` +
          `C${p(0.55 * w, 0.02 * h)} ${p(0.85 * w, 0.06 * h)} ${p(0.82 * w, 0.32 * h)} ` +
          `C${p(1.02 * w, 0.3 * h)} ${p(1.04 * w, b)} ${p(0.86 * w, b)} Z`,
      }
    }
    case 'speech': {
      const bh = 0.8 * h
      const r = Math.min(0.16 * Math.min(w, h), w / 2, bh / 2)
      return {
        type: 'path',
        d:
          `M${f(r)},0 L${f(w - r)},0 A${f(r)},${f(r)} 0 0 1 ${f(w)},${f(r)} L${f(w)},${f(bh - r)} ` +
          `A${f(r)},${f(r)} 0 0 1 ${f(w - r)},${f(bh)} L${f(0.42 * w)},${f(bh)} L${f(0.18 * w)},${f(h)} ` +
          `L${f(0.24 * w)},${f(bh)} L${f(r)},${f(bh)} A${f(r)},${f(r)} 0 0 1 0,${f(bh - r)} L0,${f(r)} ` +
          `A${f(r)},${f(r)} 0 0 1 ${f(r)},0 Z`,
      }
    }
    case 'callout':
      return {
        type: 'path',
        d: poly([
          [0, 0],
          [w, 0],
          [w, 0.82 * h],
          [0.6 * w, 0.82 * h],
          [0.5 * w, h],
          [0.4 * w, 0.82 * h],
          [0, 0.82 * h],
        ]),
      }
    case 'cylinder': {
      const c = Math.min(0.16 * h, 0.3 * w)
      const rx = f(w / 2)
      return {
        type: 'path',
        d: `M0,${f(c)} A${rx},${f(c)} 0 0 1 ${f(w)},${f(c)} L${f(w)},${f(h - c)} A${rx},${f(c)} 0 0 1 0,${f(h - c)} Z`,
      }
    }
    default:
      return { type: 'rect', rx: 0 }
  }
}

/** A path for any outline, for small previews and hit tests that want one form. */
export function outlinePath(o: Outline, w: number, h: number): string {
  if (o.type === 'path') return o.d
  if (o.type === 'ellipse')
    return `M0,${f(h / 2)} A${f(w / 2)},${f(h / 2)} 0 1 0 ${f(w)},${f(h / 2)} A${f(w / 2)},${f(h / 2)} 0 1 0 0,${f(h / 2)} Z`
  return o.rx > 0
    ? roundedBox(w, h, o.rx)
    : poly([
        [0, 0],
        [w, 0],
        [w, h],
        [0, h],
      ])
}

// --- boxes and connectors ----------------------------------------------------------------------

export interface Box {
  x: number
  y: number
  w: number
  h: number
}

export const hasPoints = (el: CanvasElement) => el.kind === 'stroke' || el.kind === 'line'

/** Whether an element is placed by a box of its own (not by points). */
export const hasBox = (el: CanvasElement) =>
  !hasPoints(el) &&
  typeof el.x === 'number' &&
  typeof el.y === 'number' &&
  typeof el.w === 'number' &&
  typeof el.h === 'number'

/** An element's box; strokes and lines the bounding box of their points. */
export function boxOf(el: CanvasElement): Box | null {
  if (hasPoints(el)) {
    const pts = el.points ?? []
    if (pts.length === 0) return null
    let x0 = Infinity
    let y0 = Infinity
    let x1 = -Infinity
    let y1 = -Infinity
    for (const p of pts) {
      if (p.x < x0) x0 = p.x
      if (p.x > x1) x1 = p.x
      if (p.y < y0) y0 = p.y
      if (p.y > y1) y1 = p.y
    }
    return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 }
  }
  if (!hasBox(el)) return null
  return { x: el.x!, y: el.y!, w: el.w!, h: el.h! }
}

/** Where the ray from the box's centre towards `toward` leaves the box. */
export function boxExit(b: Box, toward: Point): Point {
  const cx = b.x + b.w / 2
  const cy = b.y + b.h / 2
  const dx = toward.x - cx
  const dy = toward.y - cy
  if (dx === 0 && dy === 0) return { x: cx, y: cy }
  const tx = dx === 0 ? Infinity : b.w / 2 / Math.abs(dx)
  const ty = dy === 0 ? Infinity : b.h / 2 / Math.abs(dy)
  const t = Math.min(tx, ty)
  return { x: cx + dx * t, y: cy + dy * t }
}

export interface ConnectorGeometry {
  start: Point
  end: Point
  /** The drawn polyline: two points straight, four for an elbow. */
  points: Point[]
  /** The colour of its arrow heads. */
  headColor: string
}

export const isDrawingColor = (c: unknown) => drawingColors.some((d) => d.value === c)

/** How a connector is drawn, or null when either end is missing or hidden. */
export function connectorGeometry(c: Connector, elements: CanvasElement[]): ConnectorGeometry | null {
  return connectorBetween(
    c,
    elements.find((e) => e.id === c.from),
    elements.find((e) => e.id === c.to),
  )
}

/** How a connector is drawn between its two ends as found, or null when either is missing or hidden. */
export function connectorBetween(
  c: Connector,
  a: CanvasElement | undefined,
  b: CanvasElement | undefined,
): ConnectorGeometry | null {
  if (!a || !b || a.hidden || b.hidden) return null
  const ba = boxOf(a)
  const bb = boxOf(b)
  if (!ba || !bb) return null
  const start = boxExit(ba, { x: bb.x + bb.w / 2, y: bb.y + bb.h / 2 })
  const end = boxExit(bb, { x: ba.x + ba.w / 2, y: ba.y + ba.h / 2 })
  let points = [start, end]
  if (c.routing === 'elbow') {
    const mx = (start.x + end.x) / 2
    points = [start, { x: mx, y: start.y }, { x: mx, y: end.y }, end]
  }
  return { start, end, points, headColor: isDrawingColor(c.color) ? c.color : drawingColors[0].value }
}

// --- templates ---------------------------------------------------------------------------------

export type IdMaker = () => string

let counter = 0
/** Element and group ids: "c", the time in ms in base 36, "-", a page-wide counter. */
export const newCanvasId: IdMaker = () => `c${Date.now().toString(36)}-${++counter}`

type Spec = [kind: ShapeKind, text: string, x: number, y: number, w: number, h: number, color: string]
type Link = [from: number, to: number, routing: 'straight' | 'elbow']

const rad = (deg: number) => (deg * Math.PI) / 180
const around = (cx: number, cy: number, rx: number, ry: number, w: number, h: number, i: number) =>
  [cx + rx * Math.cos(rad(i * 90)) - w / 2, cy + ry * Math.sin(rad(i * 90)) - h / 2] as const

const TEMPLATES: Record<string, { label: string; shapes: Spec[]; links: Link[] }> = {
  mindmap: {
    label: 'Mind map',
    shapes: [
      ['ellipse', 'Central idea', 300, 180, 160, 60, '#8b5cf6'],
      ...[0, 1, 2, 3].map((i): Spec => {
        const [x, y] = around(300, 180, 260, 180, 140, 60, i)
        return ['rect-rounded', `Topic ${'ABCD'[i]}`, x, y, 140, 60, '#3b82f6']
      }),
    ],
    links: [1, 2, 3, 4].map((i): Link => [0, i, 'straight']),
  },
  flowchart: {
    label: 'Flowchart',
    shapes: [
      ['rect-rounded', 'Start', 260, 0, 140, 56, '#10b981'],
      ['rect', 'Process step', 260, 120, 140, 56, '#3b82f6'],
      ['diamond', 'Decision?', 250, 240, 160, 80, '#f59e0b'],
      ['rect', 'Path A', 60, 380, 140, 56, '#3b82f6'],
      ['rect', 'Path B', 460, 380, 140, 56, '#3b82f6'],
      ['rect-rounded', 'End', 260, 500, 140, 56, '#ef4444'],
    ],
    links: [
      [0, 1, 'elbow'],
      [1, 2, 'elbow'],
      [2, 3, 'elbow'],
      [2, 4, 'elbow'],
      [3, 5, 'elbow'],
      [4, 5, 'elbow'],
    ],
  },
  roadmap: {
    label: 'Roadmap',
    shapes: [
      ['rect', '', 0, 0, 900, 40, '#64748b'],
      ...[0, 1, 2, 3].map((i): Spec => [
        'rect-rounded',
        `Q${i + 1}: Milestone`,
        230 * i + 20,
        60 + 90 * (i % 2),
        190,
        60,
        '#3b82f6',
      ]),
    ],
    links: [],
  },
  'system-design': {
    label: 'System design',
    shapes: [
      ['rect-rounded', 'Client', 0, 120, 140, 56, '#3b82f6'],
      ['rect-rounded', 'Load balancer', 200, 120, 140, 56, '#8b5cf6'],
      ['rect-rounded', 'API server', 400, 40, 140, 56, '#10b981'],
      ['rect-rounded', 'API server', 400, 200, 140, 56, '#10b981'],
      ['rect-rounded', 'Cache', 600, 40, 120, 56, '#f59e0b'],
      ['cylinder', 'Database', 600, 200, 130, 70, '#ef4444'],
    ],
    links: [
      [0, 1, 'straight'],
      [1, 2, 'elbow'],
      [1, 3, 'elbow'],
      [2, 4, 'straight'],
      [2, 5, 'elbow'],
      [3, 5, 'elbow'],
    ],
  },
  timeline: {
    label: 'Timeline',
    shapes: [
      ['rect', '', 0, 100, 900, 6, '#94a3b8'],
      ...[0, 1, 2, 3, 4].map((i): Spec => [
        'rect-rounded',
        `Event ${i + 1}`,
        180 * i + 10,
        i % 2 === 0 ? 20 : 150,
        150,
        56,
        '#3b82f6',
      ]),
    ],
    links: [],
  },
  kanban: {
    label: 'Kanban board',
    shapes: [
      ...['To do', 'In progress', 'Done'].map((t, i): Spec => ['rect-rounded', t, 260 * i, 0, 230, 500, '#64748b']),
      ['rect', 'Task', 20, 60, 190, 60, '#3b82f6'],
      ['rect', 'Task', 280, 60, 190, 60, '#f59e0b'],
      ['rect', 'Task', 540, 60, 190, 60, '#10b981'],
    ],
    links: [],
  },
  network: {
    label: 'Network diagram',
    shapes: [
      ['ellipse', 'Router', 260, 160, 100, 60, '#3b82f6'],
      ...['Server', 'Server', 'Workstation', 'Printer'].map((t, i): Spec => {
        const [x, y] = around(260, 160, 220, 160, 120, 56, i)
        return ['rect-rounded', t, x, y, 120, 56, '#10b981']
      }),
    ],
    links: [1, 2, 3, 4].map((i): Link => [0, i, 'straight']),
  },
}

/** The starter templates, in menu order. */
export const templates = Object.entries(TEMPLATES).map(([id, t]) => ({ id, label: t.label }))

/** A starter template's elements and connectors placed at `at`; an unknown id gives nothing. */
export function insertTemplate(
  id: string,
  makeId: IdMaker,
  at: Point,
): { elements: CanvasElement[]; connectors: Connector[] } {
  const t = TEMPLATES[id]
  if (!t) return { elements: [], connectors: [] }
  const elements: CanvasElement[] = t.shapes.map(([shapeKind, text, x, y, w, h, color]) => ({
    id: makeId(),
    kind: 'shape',
    shapeKind,
    text,
    x: at.x + x,
    y: at.y + y,
    w,
    h,
    color,
    fill: `${color}22`,
  }))
  const connectors: Connector[] = t.links.map(([a, b, routing]) => ({
    id: makeId(),
    from: elements[a].id,
    to: elements[b].id,
    color: '#64748b',
    width: 2,
    arrow: 'end',
    routing,
    dashed: false,
  }))
  return { elements, connectors }
}
