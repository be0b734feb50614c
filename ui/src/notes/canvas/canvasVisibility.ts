// Which elements a view can show. A board of thousands of elements draws only those whose extent
// meets the window: the surface in world units grown by half its size on each side and snapped
// outward to steps of that margin, so that a pan of less than the margin asks for the same window
// and the drawn set does not change at all.

import { useMemo } from 'react'
import { boxOf, type Box, type CanvasElement, type CanvasView, type Connector } from './canvasDocument'

/** The board's size on screen, in pixels. */
export interface SurfaceSize {
  w: number
  h: number
}

/** The world box worth drawing for a view of a surface of that size. */
export function viewWindow(view: CanvasView, size: SurfaceSize): Box {
  const margin = Math.max(size.w, size.h, 1) / 2 / view.scale
  const snap = (v: number, up: boolean) => (up ? Math.ceil(v / margin) : Math.floor(v / margin)) * margin
  const x0 = snap(-view.x / view.scale - margin, false)
  const y0 = snap(-view.y / view.scale - margin, false)
  const x1 = snap((size.w - view.x) / view.scale + margin, true)
  const y1 = snap((size.h - view.y) / view.scale + margin, true)
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 }
}

// An element's drawn extent, kept per element object: elements are replaced, never changed in place,
// so a change of one element measures only that one again.
const extents = new WeakMap<CanvasElement, Box | null>()

/**
 * The box an element can paint into: its box grown by its outline, the box around its rotations
 * for rotated elements; null for an element without a place, which is always drawn.
 */
export function extentOf(el: CanvasElement): Box | null {
  if (typeof el !== 'object' || el === null) return null
  if (extents.has(el)) return extents.get(el)!
  const b = boxOf(el)
  let out: Box | null = null
  if (b && [b.x, b.y, b.w, b.h].every(Number.isFinite)) {
    const pad = Math.max(0, Number(el.width ?? el.strokeWidth ?? 2) || 0) + 8
    if (el.rotation) {
      const r = Math.hypot(b.w, b.h) / 2
      out = { x: b.x + b.w / 2 - r - pad, y: b.y + b.h / 2 - r - pad, w: 2 * (r + pad), h: 2 * (r + pad) }
    } else out = { x: b.x - pad, y: b.y - pad, w: b.w + 2 * pad, h: b.h + 2 * pad }
  }
  extents.set(el, out)
  return out
}

const meets = (a: Box, b: Box) => a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h

/** The elements that may show in the window, in their order; the same array when all of them may. */
export function elementsIn(elements: CanvasElement[], win: Box): CanvasElement[] {
  const out = elements.filter((e) => {
    const b = extentOf(e)
    return !b || meets(b, win)
  })
  return out.length === elements.length ? elements : out
}

/**
 * The connectors that may show in the window: those whose ends' joint extent meets it, so a
 * connector that crosses the view between two ends out of it is drawn too. A connector with a
 * missing end is left to the drawing, which does not draw it.
 */
export function connectorsIn(connectors: Connector[], byId: Map<string, CanvasElement>, win: Box): Connector[] {
  const out = connectors.filter((c) => {
    const a = byId.get(c.from)
    const b = byId.get(c.to)
    if (!a || !b) return false
    const ea = extentOf(a)
    const eb = extentOf(b)
    if (!ea || !eb) return true
    const x = Math.min(ea.x, eb.x)
    const y = Math.min(ea.y, eb.y)
    return meets({ x, y, w: Math.max(ea.x + ea.w, eb.x + eb.w) - x, h: Math.max(ea.y + ea.h, eb.y + eb.h) - y }, win)
  })
  return out.length === connectors.length ? connectors : out
}

/** The elements by id. */
export const byIdOf = (elements: CanvasElement[]) => new Map(elements.map((e) => [e.id, e]))

/**
 * What a view of the board draws: every element by id (connectors need their ends wherever they
 * are) and the elements and connectors the window may show. The window moves in steps, so most pan
 * steps answer the same lists and redraw no element; a board not laid out draws everything, one
 * not measured yet nothing.
 */
export function useInView(
  elements: CanvasElement[],
  connectors: Connector[],
  view: CanvasView,
  size: SurfaceSize | null | undefined,
) {
  const win = size ? viewWindow(view, size) : null
  // a window of width -1 is no window (everything), of width -2 not measured yet (nothing)
  const [wx, wy, ww, wh] = win ? [win.x, win.y, win.w, win.h] : [0, 0, size === undefined ? -2 : -1, -1]
  const byId = useMemo(() => byIdOf(elements), [elements])
  const inView = useMemo(() => {
    const box = { x: wx, y: wy, w: ww, h: wh }
    if (ww === -2) return { elements: [], connectors: [] }
    return ww < 0
      ? { elements, connectors }
      : { elements: elementsIn(elements, box), connectors: connectorsIn(connectors, byId, box) }
  }, [elements, connectors, byId, wx, wy, ww, wh])
  return { byId, inView }
}
