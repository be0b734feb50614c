// Which elements a view can show. A board of thousands of elements draws only those whose extent
// meets the window: the surface in world units with a margin on each side. The window is kept edge
// by edge from one view to the next: an edge stays where it is while the margin it leaves is
// between half and twice the usual one, and moves back to the usual margin otherwise. So a pan
// moves one edge every few notches, a notch of zoom and its way back move none, and a steady zoom
// moves the edges a little at a time; what an edge's move brings in is a strip, never the whole
// window. The window is answered from a grid of cells over the elements' extents, not by looking
// at every element.

import { useMemo, useState } from 'react'
import { boxOf, type Box, type CanvasElement, type CanvasView, type Connector } from './canvasDocument'

/** The board's size on screen, in pixels. */
export interface SurfaceSize {
  w: number
  h: number
}

/** The usual margin, in world units: a quarter of the surface's longer side. */
const marginOf = (view: CanvasView, size: SurfaceSize) => Math.max(size.w, size.h, 1) / 4 / view.scale

/** The world box worth drawing for a view of a surface of that size, when no window is kept. */
export function viewWindow(view: CanvasView, size: SurfaceSize): Box {
  return keepWindow(null, view, size)
}

/**
 * The window for a view, kept from the last one edge by edge: each edge of `last` stays while the
 * margin between it and the surface's edge is at least half the usual margin and at most twice it;
 * any other edge (every edge when there is no last window) is placed at the usual margin.
 */
export function keepWindow(last: Box | null, view: CanvasView, size: SurfaceSize): Box {
  const margin = marginOf(view, size)
  const sx0 = -view.x / view.scale
  const sy0 = -view.y / view.scale
  const sx1 = sx0 + size.w / view.scale
  const sy1 = sy0 + size.h / view.scale
  const fine = (spare: number) => spare >= margin / 2 && spare <= 2 * margin
  if (!last) return { x: sx0 - margin, y: sy0 - margin, w: sx1 - sx0 + 2 * margin, h: sy1 - sy0 + 2 * margin }
  const x0 = fine(sx0 - last.x) ? last.x : sx0 - margin
  const y0 = fine(sy0 - last.y) ? last.y : sy0 - margin
  const x1 = fine(last.x + last.w - sx1) ? last.x + last.w : sx1 + margin
  const y1 = fine(last.y + last.h - sy1) ? last.y + last.h : sy1 + margin
  if (x0 === last.x && y0 === last.y && x1 === last.x + last.w && y1 === last.y + last.h) return last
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

// The grid of cells that answers a window: each item's index in every cell its box touches; items
// without a box, and those that would fill too many cells, are looked at on every query.
const CELL = 512
const MAX_CELLS_PER_ITEM = 64

interface Grid {
  cells: Map<string, number[]>
  loose: number[]
}

function gridOf(boxes: (Box | null)[]): Grid {
  const cells = new Map<string, number[]>()
  const loose: number[] = []
  boxes.forEach((b, i) => {
    if (!b) {
      loose.push(i)
      return
    }
    const cx0 = Math.floor(b.x / CELL)
    const cy0 = Math.floor(b.y / CELL)
    const cx1 = Math.floor((b.x + b.w) / CELL)
    const cy1 = Math.floor((b.y + b.h) / CELL)
    // a box of negative size (a hand-written file) meets windows the grid would not find it in
    if (!(cx1 >= cx0 && cy1 >= cy0) || (cx1 - cx0 + 1) * (cy1 - cy0 + 1) > MAX_CELLS_PER_ITEM) {
      loose.push(i)
      return
    }
    for (let cx = cx0; cx <= cx1; cx++)
      for (let cy = cy0; cy <= cy1; cy++) {
        const key = `${cx},${cy}`
        const cell = cells.get(key)
        if (cell) cell.push(i)
        else cells.set(key, [i])
      }
  })
  return { cells, loose }
}

/** A list's boxes, and its grid once the list has been asked about twice. */
interface Indexed {
  boxes: (Box | null)[]
  grid: Grid | null
}

/**
 * The indices, in order, of the items whose box meets the window, and of those without a box when
 * `unplaced` says they count. A list is looked through once as it is (`elementsIn`,
 * `connectorsIn`); the grid is made when the same list is asked about again (a pan or a zoom of an
 * unchanged board), so a drag that changes the list at every step does not build one each time.
 * A window too large for the grid to pay is answered by looking at every item.
 */

function indicesIn(index: Indexed, win: Box, unplaced: boolean): number[] {
  const { boxes } = index
  const cx0 = Math.floor(win.x / CELL)
  const cy0 = Math.floor(win.y / CELL)
  const cx1 = Math.floor((win.x + win.w) / CELL)
  const cy1 = Math.floor((win.y + win.h) / CELL)
  const span = (cx1 - cx0 + 1) * (cy1 - cy0 + 1)
  const wanted = (i: number) => {
    const b = boxes[i]
    return b ? meets(b, win) : unplaced
  }
  index.grid ??= gridOf(boxes)
  if (!(span <= boxes.length / 2)) {
    const out: number[] = []
    for (let i = 0; i < boxes.length; i++) if (wanted(i)) out.push(i)
    return out
  }
  const found: number[] = []
  for (const i of index.grid.loose) if (wanted(i)) found.push(i)
  for (let cx = cx0; cx <= cx1; cx++)
    for (let cy = cy0; cy <= cy1; cy++) {
      const cell = index.grid.cells.get(`${cx},${cy}`)
      if (cell) for (const i of cell) if (meets(boxes[i]!, win)) found.push(i)
    }
  found.sort((a, b) => a - b)
  // an item in several cells was found once in each
  let n = 0
  for (let k = 0; k < found.length; k++) if (k === 0 || found[k] !== found[k - 1]) found[n++] = found[k]
  found.length = n
  return found
}

const elementIndexes = new WeakMap<CanvasElement[], Indexed>()

/** The elements that may show in the window, in their order; the same array when all of them may. */
export function elementsIn(elements: CanvasElement[], win: Box): CanvasElement[] {
  let index = elementIndexes.get(elements)
  if (!index) {
    index = { boxes: elements.map(extentOf), grid: null }
    elementIndexes.set(elements, index)
    // the first query of a list looks at every item without building the grid
    const out = elements.filter((_, i) => {
      const b = index!.boxes[i]
      return !b || meets(b, win)
    })
    return out.length === elements.length ? elements : out
  }
  const found = indicesIn(index, win, true)
  return found.length === elements.length ? elements : found.map((i) => elements[i])
}

/** The joint extent of a connector's ends; null when an end is missing (never drawn), the string
 * 'always' when an end has no place (always drawn). */
function connectorExtent(c: Connector, byId: Map<string, CanvasElement>): Box | null | 'always' {
  const a = byId.get(c.from)
  const b = byId.get(c.to)
  if (!a || !b) return null
  const ea = extentOf(a)
  const eb = extentOf(b)
  if (!ea || !eb) return 'always'
  const x = Math.min(ea.x, eb.x)
  const y = Math.min(ea.y, eb.y)
  return { x, y, w: Math.max(ea.x + ea.w, eb.x + eb.w) - x, h: Math.max(ea.y + ea.h, eb.y + eb.h) - y }
}

const connectorIndexes = new WeakMap<
  Connector[],
  { byId: Map<string, CanvasElement>; index: Indexed; always: number[] }
>()

/**
 * The connectors that may show in the window: those whose ends' joint extent meets it, so a
 * connector that crosses the view between two ends out of it is drawn too. A connector with a
 * missing end is left to the drawing, which does not draw it.
 */
export function connectorsIn(connectors: Connector[], byId: Map<string, CanvasElement>, win: Box): Connector[] {
  let known = connectorIndexes.get(connectors)
  if (!known || known.byId !== byId) {
    const extents = connectors.map((c) => connectorExtent(c, byId))
    const always = extents.flatMap((e, i) => (e === 'always' ? [i] : []))
    // a missing end leaves no box, and the query does not count boxless items: the connectors
    // that are always drawn are added to its answer
    const boxes = extents.map((e) => (e === 'always' ? null : e))
    known = { byId, index: { boxes, grid: null }, always }
    connectorIndexes.set(connectors, known)
    const out = connectors.filter((_, i) => {
      const e = extents[i]
      return e === 'always' || (e !== null && meets(e, win))
    })
    return out.length === connectors.length ? connectors : out
  }
  let found = indicesIn(known.index, win, false)
  if (known.always.length > 0) found = [...found, ...known.always].sort((a, b) => a - b)
  return found.length === connectors.length ? connectors : found.map((i) => connectors[i])
}

/** The elements by id. */
export const byIdOf = (elements: CanvasElement[]) => new Map(elements.map((e) => [e.id, e]))

/** What a view draws: elements and connectors in the board's order. */
export interface Drawn {
  elements: CanvasElement[]
  connectors: Connector[]
}

/**
 * The window's lists with the selection added: the selected elements the window leaves out, and
 * the connectors attached to them, in the board's order. What a change has just made (a template,
 * a paste, a duplicate) is selected, and so drawn whole wherever it lies; the selection's marks are
 * drawn wherever it lies too. The same lists when the window has every selected element, and
 * the board's own when the two make the whole board.
 */
export function withSelection(
  shown: Drawn,
  board: Drawn,
  byId: Map<string, CanvasElement>,
  selected: readonly string[],
): Drawn {
  if (selected.length === 0 || shown.elements === board.elements) return shown
  const drawn = new Set(shown.elements)
  const missing = new Set<CanvasElement>()
  for (const id of selected) {
    const el = byId.get(id)
    if (el && !drawn.has(el)) missing.add(el)
  }
  if (missing.size === 0) return shown
  // a selection that completes the board (everything selected) draws the board itself
  if (drawn.size + missing.size === board.elements.length) return board
  const missingIds = new Set([...missing].map((e) => e.id))
  const linked = new Set(shown.connectors)
  return {
    elements: board.elements.filter((e) => drawn.has(e) || missing.has(e)),
    connectors: board.connectors.filter((c) => linked.has(c) || missingIds.has(c.from) || missingIds.has(c.to)),
  }
}

/**
 * What a view of the board draws: every element by id (connectors need their ends wherever they
 * are) and the elements and connectors the window may show, with the selection wherever it lies
 * (`withSelection`). The window is kept while it serves (`keepWindow`), so most pan and zoom steps
 * answer the same lists and redraw no element; a board not laid out draws everything, one not
 * measured yet nothing.
 */
export function useInView(
  elements: CanvasElement[],
  connectors: Connector[],
  view: CanvasView,
  size: SurfaceSize | null | undefined,
  selected: readonly string[],
) {
  const [kept, setKept] = useState<Box | null>(null)
  const win = size ? keepWindow(kept, view, size) : null
  if (win && win !== kept) setKept(win)
  // a window of width -1 is no window (everything), of width -2 not measured yet (nothing)
  const [wx, wy, ww, wh] = win ? [win.x, win.y, win.w, win.h] : [0, 0, size === undefined ? -2 : -1, -1]
  const byId = useMemo(() => byIdOf(elements), [elements])
  const inWindow = useMemo((): Drawn => {
    const box = { x: wx, y: wy, w: ww, h: wh }
    if (ww === -2) return { elements: [], connectors: [] }
    return ww < 0
      ? { elements, connectors }
      : { elements: elementsIn(elements, box), connectors: connectorsIn(connectors, byId, box) }
  }, [elements, connectors, byId, wx, wy, ww, wh])
  const inView = useMemo(
    // a board not measured yet draws nothing, the selection included
    () => (ww === -2 ? inWindow : withSelection(inWindow, { elements, connectors }, byId, selected)),
    [inWindow, elements, connectors, byId, selected, ww],
  )
  return { byId, inView }
}
