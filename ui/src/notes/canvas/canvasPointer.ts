// The pointer on the board as a state machine: a press starts a gesture (pan, erase, move, marquee,
// draw, resize, rotate, crop) or acts at once, each move steps the gesture, and the release says
// what to keep. The gesture carries what is drawn while it lasts (the moved elements, the guides,
// the marquee, the shape being drawn), so the editor only feeds it events and draws its state.

import {
  boxOf,
  connectorGeometry,
  freehandStyles,
  SHAPE_FILL_OPACITY,
  SHAPE_STROKE_WIDTH,
  textStyleOf,
  type Box,
  type CanvasElement,
  type CanvasView,
  type Connector,
  type IdMaker,
  type Point,
  type ToolStyle,
} from './canvasDocument'
import { initialCrop, type CanvasChange, type CanvasState } from './canvasActions'
import * as m from './canvasModel'

export type Drag =
  | { type: 'pan'; client: Point; view: CanvasView }
  | { type: 'erase' }
  | {
      type: 'move'
      start: CanvasElement[]
      ids: string[]
      origin: Point
      before: m.Scene
      draft: CanvasElement[] | null
      guides: m.Guide[]
    }
  | { type: 'marquee'; origin: Point; at: Point | null }
  | { type: 'draw'; el: CanvasElement; origin: Point }
  | {
      type: 'resize'
      id: string
      handle: 'br' | 'tl'
      box: Box
      origin: Point
      before: m.Scene
      draft: CanvasElement[] | null
    }
  | {
      type: 'rotate'
      id: string
      center: Point
      from: Point
      rotation: number
      before: m.Scene
      draft: CanvasElement[] | null
    }
  | { type: 'crop'; origin: Point }

/** Where the pointer is: on the board (world units) and on the screen. */
export interface PointerAt {
  at: Point
  client: Point
}

export interface PointerPress extends PointerAt {
  button: number
  shift: boolean
  alt: boolean
  /** The selection handle pressed ("br", "tl", "rotate"), if any. */
  handle: string | null
}

export interface PointerResult extends CanvasChange {
  /** The gesture under way after the event; null when none is. */
  drag: Drag | null
  /** An element whose text editor opens. */
  edit?: CanvasElement
}

const FREEHAND: readonly string[] = ['pencil', 'pen', 'brush', 'highlighter']
const DEFAULT_TEXT_STYLE = textStyleOf({ id: '', kind: 'text' })
/** A marquee smaller than this in both directions was a click. */
const MARQUEE_SLACK = 3

export function boxFrom(a: Point, b: Point): Box {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) }
}

const erase = (s: CanvasState, at: Point): m.Scene | undefined => {
  const r = m.eraseAt(s.scene, at, s.view.scale)
  return r.removed > 0 ? r.scene : undefined
}

/** A press on the board. */
export function press(s: CanvasState, e: PointerPress, makeId: IdMaker): PointerResult {
  const p = e.at
  if (e.button === 1 || s.tool === 'pan' || s.space || (e.alt && e.button === 0))
    return { drag: { type: 'pan', client: e.client, view: s.view } }
  if (e.button !== 0) return { drag: null }
  if (s.cropBox) return { drag: { type: 'crop', origin: p } }
  const { scene } = s
  if (e.handle && s.selected.length === 1) {
    const el = scene.elements.find((x) => x.id === s.selected[0])!
    const b = boxOf(el)!
    if (e.handle === 'rotate')
      return {
        drag: {
          type: 'rotate',
          id: el.id,
          center: { x: b.x + b.w / 2, y: b.y + b.h / 2 },
          from: p,
          rotation: el.rotation ?? 0,
          before: scene,
          draft: null,
        },
      }
    const handle = e.handle as 'br' | 'tl'
    return { drag: { type: 'resize', id: el.id, handle, box: b, origin: p, before: scene, draft: null } }
  }
  const hit = m.pick(scene.elements, p, s.view.scale)
  switch (s.tool) {
    case 'eraser':
      return { drag: { type: 'erase' }, commit: erase(s, p) }
    case 'connect': {
      if (!hit) return { drag: null }
      if (!s.pending) return { drag: null, ui: { pending: hit.id } }
      if (hit.id === s.pending) return { drag: null }
      const c: Connector = {
        id: makeId(),
        from: s.pending,
        to: hit.id,
        color: s.color,
        width: 2,
        arrow: 'end',
        routing: 'straight',
        dashed: false,
      }
      return { drag: null, commit: { ...scene, connectors: [...scene.connectors, c] }, ui: { pending: null } }
    }
    case 'select': {
      const conn = hit ? null : m.pickConnector(scene.connectors, scene.elements, p, s.view.scale, connectorGeometry)
      if (conn) return { drag: null, ui: { selected: [], selectedConnector: conn.id } }
      if (!hit) {
        return {
          drag: { type: 'marquee', origin: p, at: null },
          ui: e.shift ? { selectedConnector: null } : { selectedConnector: null, selected: [] },
        }
      }
      const next = m.clickSelect(scene.elements, s.selected, hit.id, e.shift)
      const ui = { selectedConnector: null, selected: next }
      if (hit.locked || !next.includes(hit.id)) return { drag: null, ui }
      const ids = s.selected.includes(hit.id) && !e.shift ? s.selected : next
      const movable = ids.filter((id) => !scene.elements.find((x) => x.id === id)?.locked)
      return {
        drag: { type: 'move', start: scene.elements, ids: movable, origin: p, before: scene, draft: null, guides: [] },
        ui,
      }
    }
    case 'polyline':
      return { drag: null, ui: { polyline: [...(s.polyline ?? []), p] } }
    case 'text':
    case 'sticky': {
      const el: CanvasElement = {
        id: makeId(),
        kind: s.tool,
        x: p.x,
        y: p.y,
        w: s.tool === 'text' ? 240 : 220,
        h: s.tool === 'text' ? 44 : 150,
        text: '',
        color: s.tool === 'sticky' ? s.color : null,
        textStyle: { ...DEFAULT_TEXT_STYLE },
      }
      return {
        drag: null,
        commit: { ...scene, elements: [...scene.elements, el] },
        ui: { selected: [el.id] },
        edit: el,
      }
    }
    case 'shape': {
      const el: CanvasElement = {
        id: makeId(),
        kind: 'shape',
        shapeKind: s.shapeKind,
        x: p.x,
        y: p.y,
        w: 0,
        h: 0,
        color: s.color,
        fill: s.fillOn ? s.color : null,
        fillOpacity: SHAPE_FILL_OPACITY,
        strokeWidth: SHAPE_STROKE_WIDTH,
        text: '',
        textStyle: { ...DEFAULT_TEXT_STYLE, align: 'center' },
        rotation: 0,
      }
      return { drag: { type: 'draw', el, origin: p } }
    }
    default: {
      const tool = s.tool
      const el: CanvasElement = FREEHAND.includes(tool)
        ? {
            id: makeId(),
            kind: 'stroke',
            toolStyle: tool as ToolStyle,
            points: [p],
            color: s.color,
            ...freehandStyles[tool as ToolStyle],
          }
        : {
            id: makeId(),
            kind: 'line',
            points: [p, p],
            color: s.color,
            width: 2.5,
            arrow: tool === 'arrow' ? 'end' : tool === 'double-arrow' ? 'both' : 'none',
            dashed: tool === 'dashed-line',
            curved: tool === 'curve',
          }
      return { drag: { type: 'draw', el, origin: p } }
    }
  }
}

/** A move of the pointer while `d` is under way. */
export function step(d: Drag, s: CanvasState, e: PointerAt): PointerResult {
  const p = e.at
  switch (d.type) {
    case 'pan':
      return {
        drag: d,
        view: { ...d.view, x: d.view.x + e.client.x - d.client.x, y: d.view.y + e.client.y - d.client.y },
      }
    case 'erase':
      return { drag: d, commit: erase(s, p) }
    case 'marquee':
      return { drag: { ...d, at: p } }
    case 'crop':
      return { drag: d, ui: s.cropBox ? { cropBox: { ...s.cropBox, box: boxFrom(d.origin, p) } } : undefined }
    case 'move': {
      const snap = m.snapMove(d.start, d.ids, p.x - d.origin.x, p.y - d.origin.y, {
        grid: s.snapGrid,
        objects: s.snapObjects,
        scale: s.view.scale,
      })
      return { drag: { ...d, guides: snap.guides, draft: m.applyMove(d.start, d.ids, snap.dx, snap.dy) } }
    }
    case 'resize': {
      const el = d.before.elements.find((x) => x.id === d.id)!
      const next = m.resize(el, d.box, d.handle, p.x - d.origin.x, p.y - d.origin.y)
      return { drag: { ...d, draft: d.before.elements.map((x) => (x.id === d.id ? next : x)) } }
    }
    case 'rotate': {
      const r = m.rotation(d.center, d.from, p, d.rotation)
      return { drag: { ...d, draft: d.before.elements.map((x) => (x.id === d.id ? { ...x, rotation: r } : x)) } }
    }
    case 'draw': {
      const el = d.el
      if (el.kind === 'stroke') {
        const last = el.points![el.points!.length - 1]
        // points closer than 2 units to the last add nothing a stroke can show
        if (Math.hypot(p.x - last.x, p.y - last.y) < 2) return { drag: d }
        return { drag: { ...d, el: { ...el, points: [...el.points!, p] } } }
      }
      if (el.kind === 'line') return { drag: { ...d, el: { ...el, points: [el.points![0], p] } } }
      return { drag: { ...d, el: { ...el, w: p.x - d.origin.x, h: p.y - d.origin.y } } }
    }
  }
}

/** The release (or loss) of the pointer that ends `d`. */
export function release(d: Drag, s: CanvasState): CanvasChange {
  switch (d.type) {
    case 'move':
    case 'resize':
    case 'rotate':
      return d.draft ? { commit: { ...d.before, elements: d.draft }, before: d.before } : {}
    case 'marquee': {
      const at = d.at ?? d.origin
      if (Math.abs(at.x - d.origin.x) <= MARQUEE_SLACK && Math.abs(at.y - d.origin.y) <= MARQUEE_SLACK) return {}
      return { ui: { selected: m.marqueePick(s.scene.elements, boxFrom(d.origin, at)) } }
    }
    case 'draw': {
      const el = kept(d.el)
      if (!el) return {}
      return {
        commit: { ...s.scene, elements: [...s.scene.elements, el] },
        ui: el.kind === 'shape' ? { selected: [el.id] } : undefined,
      }
    }
    default:
      return {}
  }
}

/** What a drawn element keeps: a stroke of two points or more, a line long enough, a shape big enough. */
function kept(el: CanvasElement): CanvasElement | null {
  if (el.kind === 'stroke') return el.points!.length > 1 ? el : null
  if (el.kind === 'line') return m.lineKept(el) ? el : null
  return m.normaliseShape(el)
}

/** A double click with the select tool: an image starts its crop, a text or a shape its editor. */
export function doubleClick(s: CanvasState, at: Point): PointerResult {
  if (s.tool !== 'select') return { drag: null }
  const hit = m.pick(s.scene.elements, at, s.view.scale)
  if (!hit) return { drag: null }
  if (hit.kind === 'image') return { drag: null, ui: { cropBox: initialCrop(hit) } }
  if ((hit.kind === 'shape' && !hit.locked) || hit.kind === 'text' || hit.kind === 'sticky')
    return { drag: null, ui: { selected: [hit.id] }, edit: hit }
  return { drag: null }
}

/** What the gesture draws while it lasts. */
export function previewOf(d: Drag | null) {
  return {
    /** The elements as moved, resized or rotated so far. */
    draft: d && (d.type === 'move' || d.type === 'resize' || d.type === 'rotate') ? d.draft : null,
    guides: d?.type === 'move' ? d.guides : [],
    marquee: d?.type === 'marquee' && d.at ? boxFrom(d.origin, d.at) : null,
    drawing: d?.type === 'draw' ? d.el : null,
    panning: d?.type === 'pan',
  }
}
