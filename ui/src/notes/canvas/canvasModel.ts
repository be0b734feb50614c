// What the canvas editor does to a document, as pure functions over elements, connectors and the
// view, so that every rule runs without a page around it. The editor component only routes
// pointer, keyboard and toolbar input to these.

import { segmentDistance } from '../drawingGeometry'
import {
  boxOf,
  hasBox,
  hasPoints,
  type Box,
  type CanvasElement,
  type CanvasView,
  type Connector,
  type Crop,
  type IdMaker,
  type Point,
} from './canvasDocument'

export const MIN_SCALE = 0.1
export const MAX_SCALE = 4
export const GRID = 24
export const WHEEL_FACTOR = 1.12
export const BUTTON_FACTOR = 1.2
export const FIT_MARGIN = 60
export const VIEW_WRITE_MS = 600
export const PICK_RADIUS = 12
export const GUIDE_THRESHOLD = 8
export const GUIDE_COLOR = '#ec4899'
export const DUPLICATE_OFFSET = 24
export const PASTE_OFFSET = 16
export const MIN_RESIZE = 12
export const MAX_IMAGE_WIDTH = 420
export const HISTORY_LIMIT = 80

export interface Scene {
  elements: CanvasElement[]
  connectors: Connector[]
}

// --- view --------------------------------------------------------------------------------------

export const clampScale = (s: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, s))

/** The world point under a point of the surface (surface coordinates, origin at its top left). */
export const toWorld = (view: CanvasView, p: Point): Point => ({
  x: (p.x - view.x) / view.scale,
  y: (p.y - view.y) / view.scale,
})

/** Zooms by `factor` keeping the world point under `anchor` (surface coordinates) in place. */
export function zoomAt(view: CanvasView, factor: number, anchor: Point): CanvasView {
  const scale = clampScale(view.scale * factor)
  const world = toWorld(view, anchor)
  return { scale, x: anchor.x - world.x * scale, y: anchor.y - world.y * scale }
}

/** The view that shows every element with a margin, or the home view when there is none. */
export function fitView(elements: CanvasElement[], width: number, height: number): CanvasView {
  const boxes: Box[] = []
  for (const el of elements) {
    if (hasPoints(el)) {
      const p = el.points?.[0]
      if (!p) continue
      const xs = el.points!.map((q) => q.x)
      const ys = el.points!.map((q) => q.y)
      boxes.push({ x: Math.min(...xs), y: Math.min(...ys), w: 0, h: 0 })
    } else if (hasBox(el)) boxes.push(boxOf(el)!)
  }
  if (boxes.length === 0) return { x: 0, y: 0, scale: 1 }
  const b = unionBox(boxes)
  const w = Math.max(1, b.w)
  const h = Math.max(1, b.h)
  const scale = clampScale(Math.min((width - 2 * FIT_MARGIN) / w, (height - 2 * FIT_MARGIN) / h))
  return { scale, x: width / 2 - (b.x + b.w / 2) * scale, y: height / 2 - (b.y + b.h / 2) * scale }
}

export function unionBox(boxes: Box[]): Box {
  const x = Math.min(...boxes.map((b) => b.x))
  const y = Math.min(...boxes.map((b) => b.y))
  const r = Math.max(...boxes.map((b) => b.x + b.w))
  const btm = Math.max(...boxes.map((b) => b.y + b.h))
  return { x, y, w: r - x, h: btm - y }
}

// --- history -----------------------------------------------------------------------------------

export interface History {
  past: Scene[]
  future: Scene[]
}

export const emptyHistory = (): History => ({ past: [], future: [] })

/** Records `before` as the state to go back to; the redo list is dropped. */
export function record(h: History, before: Scene): History {
  const past = [...h.past, before]
  return { past: past.length > HISTORY_LIMIT ? past.slice(past.length - HISTORY_LIMIT) : past, future: [] }
}

export function undo(h: History, current: Scene): { history: History; scene: Scene } | null {
  if (h.past.length === 0) return null
  const scene = h.past[h.past.length - 1]
  return { history: { past: h.past.slice(0, -1), future: [current, ...h.future] }, scene }
}

export function redo(h: History, current: Scene): { history: History; scene: Scene } | null {
  if (h.future.length === 0) return null
  const [scene, ...future] = h.future
  return { history: { past: [...h.past, current], future }, scene }
}

// --- selection ---------------------------------------------------------------------------------

/** The selection after clicking `id`: its whole group joins (or, with Shift, leaves) it. */
export function clickSelect(elements: CanvasElement[], selected: string[], id: string, shift: boolean): string[] {
  const el = elements.find((e) => e.id === id)
  const group = el?.groupId ? elements.filter((e) => e.groupId === el.groupId).map((e) => e.id) : [id]
  if (!shift) return group
  if (selected.includes(id)) return selected.filter((s) => !group.includes(s))
  return [...selected, ...group.filter((g) => !selected.includes(g))]
}

/** Elements with a position and size that are not hidden and overlap the marquee. */
export function marqueePick(elements: CanvasElement[], m: Box): string[] {
  return elements
    .filter((el) => !el.hidden && hasBox(el))
    .filter((el) => el.x! < m.x + m.w && el.x! + el.w! > m.x && el.y! < m.y + m.h && el.y! + el.h! > m.y)
    .map((el) => el.id)
}

function pointNear(el: CanvasElement, p: Point, r: number): boolean {
  if (hasPoints(el)) {
    const pts = el.points ?? []
    if (pts.length === 1) return Math.hypot(p.x - pts[0].x, p.y - pts[0].y) <= r
    for (let i = 1; i < pts.length; i++) if (segmentDistance(p, pts[i - 1], pts[i]) <= r) return true
    return false
  }
  const b = boxOf(el)
  return !!b && p.x >= b.x - r && p.x <= b.x + b.w + r && p.y >= b.y - r && p.y <= b.y + b.h + r
}

/** The top-most visible element at a world point. */
export function pick(elements: CanvasElement[], p: Point, scale: number): CanvasElement | null {
  for (let i = elements.length - 1; i >= 0; i--) {
    const el = elements[i]
    if (el.hidden) continue
    const r = hasPoints(el) ? PICK_RADIUS / scale : 0
    if (pointNear(el, p, r)) return el
  }
  return null
}

// --- changes -----------------------------------------------------------------------------------

export function translate(el: CanvasElement, dx: number, dy: number): CanvasElement {
  if (hasPoints(el)) return { ...el, points: (el.points ?? []).map((p) => ({ x: p.x + dx, y: p.y + dy })) }
  if (typeof el.x !== 'number' || typeof el.y !== 'number') return el
  return { ...el, x: el.x + dx, y: el.y + dy }
}

/** Removes elements and every connector attached to them. */
export function removeElements(scene: Scene, ids: Iterable<string>): Scene {
  const gone = new Set(ids)
  return {
    elements: scene.elements.filter((e) => !gone.has(e.id)),
    connectors: scene.connectors.filter((c) => !gone.has(c.from) && !gone.has(c.to)),
  }
}

/** The eraser at a world point: every element within reach that is neither locked nor hidden. */
export function eraseAt(scene: Scene, p: Point, scale: number): { scene: Scene; removed: number } {
  const r = PICK_RADIUS / scale
  const hit = scene.elements.filter((el) => !el.locked && !el.hidden && pointNear(el, p, r)).map((el) => el.id)
  if (hit.length === 0) return { scene, removed: 0 }
  return { scene: removeElements(scene, hit), removed: hit.length }
}

/** Copies of elements with new ids, moved by `offset`, without group. */
export function copies(source: CanvasElement[], offset: number, makeId: IdMaker): CanvasElement[] {
  return source.map((el) => {
    const { groupId: _group, ...rest } = translate(el, offset, offset)
    return { ...rest, id: makeId() }
  })
}

/** Duplicates the selected elements; answers the scene and the copies' ids (the new selection). */
export function duplicate(scene: Scene, ids: string[], makeId: IdMaker, offset = DUPLICATE_OFFSET) {
  const made = copies(
    scene.elements.filter((e) => ids.includes(e.id)),
    offset,
    makeId,
  )
  return { scene: { ...scene, elements: [...scene.elements, ...made] }, selected: made.map((e) => e.id) }
}

/** Pastes the internal clipboard 16 units off its originals. */
export function paste(scene: Scene, clipboard: CanvasElement[], makeId: IdMaker) {
  const made = copies(clipboard, PASTE_OFFSET, makeId)
  return { scene: { ...scene, elements: [...scene.elements, ...made] }, selected: made.map((e) => e.id) }
}

const patch = (scene: Scene, ids: string[], f: (el: CanvasElement) => CanvasElement): Scene => ({
  ...scene,
  elements: scene.elements.map((el) => (ids.includes(el.id) ? f(el) : el)),
})

export const toggleLocked = (scene: Scene, ids: string[]) => patch(scene, ids, (el) => ({ ...el, locked: !el.locked }))
export const toggleHidden = (scene: Scene, ids: string[]) => patch(scene, ids, (el) => ({ ...el, hidden: !el.hidden }))
export const groupElements = (scene: Scene, ids: string[], groupId: string) =>
  ids.length < 2 ? scene : patch(scene, ids, (el) => ({ ...el, groupId }))
export const ungroupElements = (scene: Scene, ids: string[]) =>
  patch(scene, ids, (el) => {
    const { groupId: _g, ...rest } = el
    return rest as CanvasElement
  })

export type AlignMode = 'left' | 'center' | 'right' | 'top' | 'middle' | 'bottom'

export function align(scene: Scene, ids: string[], mode: AlignMode): Scene {
  const chosen = scene.elements.filter((e) => ids.includes(e.id) && boxOf(e))
  if (chosen.length < 2) return scene
  const all = unionBox(chosen.map((e) => boxOf(e)!))
  return patch(scene, ids, (el) => {
    const b = boxOf(el)
    if (!b) return el
    switch (mode) {
      case 'left':
        return translate(el, all.x - b.x, 0)
      case 'center':
        return translate(el, all.x + all.w / 2 - (b.x + b.w / 2), 0)
      case 'right':
        return translate(el, all.x + all.w - (b.x + b.w), 0)
      case 'top':
        return translate(el, 0, all.y - b.y)
      case 'middle':
        return translate(el, 0, all.y + all.h / 2 - (b.y + b.h / 2))
      case 'bottom':
        return translate(el, 0, all.y + all.h - (b.y + b.h))
    }
  })
}

/** Three or more: the outermost stay, the others are placed in order with equal gaps. */
export function distribute(scene: Scene, ids: string[], axis: 'x' | 'y'): Scene {
  const chosen = scene.elements.filter((e) => ids.includes(e.id) && boxOf(e))
  if (chosen.length < 3) return scene
  const size = axis === 'x' ? 'w' : 'h'
  const sorted = chosen.map((el) => ({ el, b: boxOf(el)! })).sort((a, b) => a.b[axis] - b.b[axis])
  const first = sorted[0].b
  const last = sorted[sorted.length - 1].b
  const span = last[axis] + last[size] - first[axis]
  const gap = (span - sorted.reduce((s, { b }) => s + b[size], 0)) / (sorted.length - 1)
  const moves = new Map<string, number>()
  let at = first[axis] + first[size] + gap
  for (const { el, b } of sorted.slice(1, -1)) {
    moves.set(el.id, at - b[axis])
    at += b[size] + gap
  }
  return patch(scene, [...moves.keys()], (el) =>
    axis === 'x' ? translate(el, moves.get(el.id)!, 0) : translate(el, 0, moves.get(el.id)!),
  )
}

export type OrderOp = 'front' | 'back' | 'forward' | 'backward'

export function reorder(elements: CanvasElement[], ids: string[], op: OrderOp): CanvasElement[] {
  const sel = (e: CanvasElement) => ids.includes(e.id)
  if (op === 'front') return [...elements.filter((e) => !sel(e)), ...elements.filter(sel)]
  if (op === 'back') return [...elements.filter(sel), ...elements.filter((e) => !sel(e))]
  const out = [...elements]
  if (op === 'forward') {
    for (let i = out.length - 2; i >= 0; i--)
      if (sel(out[i]) && !sel(out[i + 1])) [out[i], out[i + 1]] = [out[i + 1], out[i]]
  } else {
    for (let i = 1; i < out.length; i++)
      if (sel(out[i]) && !sel(out[i - 1])) [out[i], out[i - 1]] = [out[i - 1], out[i]]
  }
  return out
}

/** Ends a text edit: an empty text box or sticky note goes, with its connectors. */
export function finishText(scene: Scene, id: string, text: string): Scene {
  const el = scene.elements.find((e) => e.id === id)
  if (!el) return scene
  if ((el.kind === 'text' || el.kind === 'sticky') && text.trim() === '') return removeElements(scene, [id])
  return patch(scene, [id], (e) => ({ ...e, text }))
}

// --- moving and snapping -----------------------------------------------------------------------

export interface Guide {
  axis: 'x' | 'y'
  /** The guide's position on its axis and its extent across the two elements. */
  at: number
  from: number
  to: number
}

// Edges compared when snapping (0 left or top, 1 centre or middle, 2 right or bottom): like with
// like, and the crossed edges, left against right and right against left.
const SNAP_PAIRS: readonly (readonly [number, number])[] = [
  [0, 0],
  [1, 1],
  [2, 2],
  [0, 2],
  [2, 0],
]

export interface SnapOptions {
  grid: boolean
  objects: boolean
  scale: number
}

/**
 * The movement to apply to the moved elements (as they were at the start of the move) for a raw
 * movement, and the guides to draw. Grid snapping puts the first element's corner on the grid;
 * otherwise one element alone snaps to the edges and middles of the others.
 */
export function snapMove(
  start: CanvasElement[],
  moved: string[],
  dx: number,
  dy: number,
  opts: SnapOptions,
): { dx: number; dy: number; guides: Guide[] } {
  const first = start.find((e) => moved.includes(e.id))
  const fb = first && boxOf(first)
  if (!fb) return { dx, dy, guides: [] }
  if (opts.grid) {
    return {
      dx: Math.round((fb.x + dx) / GRID) * GRID - fb.x,
      dy: Math.round((fb.y + dy) / GRID) * GRID - fb.y,
      guides: [],
    }
  }
  if (!opts.objects || moved.length !== 1) return { dx, dy, guides: [] }
  const m = { ...fb, x: fb.x + dx, y: fb.y + dy }
  const limit = GUIDE_THRESHOLD / opts.scale
  let bestX: { d: number; at: number; b: Box } | null = null
  let bestY: { d: number; at: number; b: Box } | null = null
  const mx = [m.x, m.x + m.w / 2, m.x + m.w]
  const my = [m.y, m.y + m.h / 2, m.y + m.h]
  const ox = [0, 0, 0]
  const oy = [0, 0, 0]
  for (const el of start) {
    if (el.id === first.id || el.hidden) continue
    const b = boxOf(el)
    if (!b) continue
    ox[0] = b.x
    ox[1] = b.x + b.w / 2
    ox[2] = b.x + b.w
    oy[0] = b.y
    oy[1] = b.y + b.h / 2
    oy[2] = b.y + b.h
    for (const [i, j] of SNAP_PAIRS) {
      const d = ox[j] - mx[i]
      if (Math.abs(d) < limit && (!bestX || Math.abs(d) < Math.abs(bestX.d))) bestX = { d, at: ox[j], b }
      const e = oy[j] - my[i]
      if (Math.abs(e) < limit && (!bestY || Math.abs(e) < Math.abs(bestY.d))) bestY = { d: e, at: oy[j], b }
    }
  }
  const guides: Guide[] = []
  const fx = bestX ? dx + bestX.d : dx
  const fy = bestY ? dy + bestY.d : dy
  const final = { ...fb, x: fb.x + fx, y: fb.y + fy }
  if (bestX) {
    const b = bestX.b
    guides.push({ axis: 'x', at: bestX.at, from: Math.min(b.y, final.y), to: Math.max(b.y + b.h, final.y + final.h) })
  }
  if (bestY) {
    const b = bestY.b
    guides.push({ axis: 'y', at: bestY.at, from: Math.min(b.x, final.x), to: Math.max(b.x + b.w, final.x + final.w) })
  }
  return { dx: fx, dy: fy, guides }
}

/** The scene with the moved elements at their start positions plus the movement. */
export function applyMove(start: CanvasElement[], moved: string[], dx: number, dy: number): CanvasElement[] {
  return start.map((el) => (moved.includes(el.id) ? translate(el, dx, dy) : el))
}

// --- drawing rules -----------------------------------------------------------------------------

/** A drawn shape with positive size, or null when it is too small to keep. */
export function normaliseShape(el: CanvasElement): CanvasElement | null {
  const w = el.w ?? 0
  const h = el.h ?? 0
  if (Math.abs(w) <= 6 || Math.abs(h) <= 6) return null
  return { ...el, x: w < 0 ? el.x! + w : el.x, y: h < 0 ? el.y! + h : el.y, w: Math.abs(w), h: Math.abs(h) }
}

/** A drawn line is kept when its ends differ by more than 3 units in x or y. */
export function lineKept(el: CanvasElement): boolean {
  const pts = el.points ?? []
  if (pts.length < 2) return false
  const a = pts[0]
  const b = pts[pts.length - 1]
  return Math.abs(a.x - b.x) > 3 || Math.abs(a.y - b.y) > 3
}

/** The polyline being clicked: Enter keeps it as a line when it has two points or more. */
export function finishPolyline(points: Point[], color: string, makeId: IdMaker): CanvasElement | null {
  if (points.length < 2) return null
  return { id: makeId(), kind: 'line', points, color, width: 2.5, arrow: 'none', dashed: false, curved: false }
}

/** Resizing from a handle: width and height stay at least 12; the top-left handle moves the corner. */
export function resize(el: CanvasElement, start: Box, handle: 'br' | 'tl', dx: number, dy: number): CanvasElement {
  if (handle === 'br') return { ...el, w: Math.max(MIN_RESIZE, start.w + dx), h: Math.max(MIN_RESIZE, start.h + dy) }
  const w = Math.max(MIN_RESIZE, start.w - dx)
  const h = Math.max(MIN_RESIZE, start.h - dy)
  return { ...el, x: start.x + start.w - w, y: start.y + start.h - h, w, h }
}

/** The rotation for a drag around the element's centre, from the press to the pointer. */
export function rotation(center: Point, from: Point, to: Point, startRotation: number): number {
  const a0 = Math.atan2(from.y - center.y, from.x - center.x)
  const a1 = Math.atan2(to.y - center.y, to.x - center.x)
  return Math.round(((a1 - a0) * 180) / Math.PI + startRotation)
}

/** The crop region for a box drawn over the image as shown, as fractions of the whole image. */
export function cropOf(image: Box, box: Box, current: Crop | null | undefined): Crop {
  const fx0 = Math.max(0, (Math.min(box.x, box.x + box.w) - image.x) / image.w)
  const fy0 = Math.max(0, (Math.min(box.y, box.y + box.h) - image.y) / image.h)
  const fx1 = Math.min(1, (Math.max(box.x, box.x + box.w) - image.x) / image.w)
  const fy1 = Math.min(1, (Math.max(box.y, box.y + box.h) - image.y) / image.h)
  const base = current ?? { x: 0, y: 0, w: 1, h: 1 }
  return {
    x: base.x + fx0 * base.w,
    y: base.y + fy0 * base.h,
    w: Math.max(0, fx1 - fx0) * base.w,
    h: Math.max(0, fy1 - fy0) * base.h,
  }
}

/** A new image's box: at most 420 units wide, centred on `at`. */
export function imageBox(naturalW: number, naturalH: number, at: Point): Box {
  const k = naturalW > MAX_IMAGE_WIDTH ? MAX_IMAGE_WIDTH / naturalW : 1
  const w = naturalW * k
  const h = naturalH * k
  return { x: at.x - w / 2, y: at.y - h / 2, w, h }
}

/** The top-most drawn connector within reach of a world point. */
export function pickConnector(
  connectors: Connector[],
  elements: CanvasElement[],
  p: Point,
  scale: number,
  geometry: (c: Connector, els: CanvasElement[]) => { points: Point[] } | null,
): Connector | null {
  const r = PICK_RADIUS / scale
  for (let i = connectors.length - 1; i >= 0; i--) {
    const g = geometry(connectors[i], elements)
    if (!g) continue
    for (let k = 1; k < g.points.length; k++)
      if (segmentDistance(p, g.points[k - 1], g.points[k]) <= r) return connectors[i]
  }
  return null
}
