// Geometry of drawings over a rendered note: x is a fraction of the note's width, y is in CSS
// pixels at zoom 1.

import type { Drawing, Point } from './sideFile'

export const ERASER_RADIUS = 12
export const MIN_SHAPE_PX = 3
export const MIN_POINT_GAP = 2

export const drawingColors = [
  { id: 'ink', label: 'Ink', value: '#e0552b' },
  { id: 'blue', label: 'Blue', value: '#3b82f6' },
  { id: 'green', label: 'Green', value: '#10b981' },
  { id: 'amber', label: 'Amber', value: '#f59e0b' },
  { id: 'violet', label: 'Violet', value: '#8b5cf6' },
  { id: 'slate', label: 'Slate', value: '#64748b' },
] as const

export const strokeWidths = [2, 3, 5, 8] as const

export const drawingTools = [
  { id: 'pen', label: 'Pen', key: 'p' },
  { id: 'eraser', label: 'Eraser', key: 'e' },
  { id: 'rect', label: 'Rectangle', key: 'r' },
  { id: 'ellipse', label: 'Circle', key: 'o' },
  { id: 'arrow', label: 'Arrow', key: 'a' },
  { id: 'line', label: 'Line', key: 'l' },
  { id: 'text', label: 'Text box', key: 't' },
  { id: 'sticky', label: 'Sticky note', key: 's' },
] as const

export type DrawingTool = (typeof drawingTools)[number]['id'] | 'highlighter'

export function segmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x
  const dy = b.y - a.y
  const len = dx * dx + dy * dy
  const t = len === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len))
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy))
}

/** The drawing's box in pixels. */
export function boxOf(d: Drawing, width: number): { left: number; top: number; right: number; bottom: number } {
  if (d.points) {
    const xs = d.points.map((p) => p.x * width)
    const ys = d.points.map((p) => p.y)
    return { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) }
  }
  const x1 = (d.x ?? 0) * width
  const y1 = d.y ?? 0
  if (d.kind === 'text' || d.kind === 'sticky') {
    return { left: x1, top: y1, right: x1 + (d.w ?? 0) * width, bottom: y1 + (d.h ?? 0) }
  }
  const x2 = (d.x2 ?? 0) * width
  const y2 = d.y2 ?? 0
  return { left: Math.min(x1, x2), top: Math.min(y1, y2), right: Math.max(x1, x2), bottom: Math.max(y1, y2) }
}

/** Whether the eraser at `p` (x as a fraction) touches the drawing. */
export function touches(d: Drawing, p: Point, width: number, radius = ERASER_RADIUS): boolean {
  const px = { x: p.x * width, y: p.y }
  if (d.points && d.points.length > 0) {
    const pts = d.points.map((q) => ({ x: q.x * width, y: q.y }))
    if (pts.length === 1) return Math.hypot(px.x - pts[0].x, px.y - pts[0].y) <= radius
    for (let i = 1; i < pts.length; i++) if (segmentDistance(px, pts[i - 1], pts[i]) <= radius) return true
    return false
  }
  const b = boxOf(d, width)
  return px.x >= b.left - radius && px.x <= b.right + radius && px.y >= b.top - radius && px.y <= b.bottom + radius
}

export function erase(drawings: Drawing[], p: Point, width: number): Drawing[] {
  return drawings.filter((d) => !touches(d, p, width))
}

/** A shape is kept when it is more than 3 px wide or high. */
export function shapeBigEnough(d: Drawing, width: number): boolean {
  const b = boxOf(d, width)
  return b.right - b.left > MIN_SHAPE_PX || b.bottom - b.top > MIN_SHAPE_PX
}

/** A stroke path smoothed with quadratic curves through the midpoints of successive points. */
export function smoothPath(points: Point[], width: number): string {
  if (points.length === 0) return ''
  const pts = points.map((p) => [p.x * width, p.y] as const)
  if (pts.length < 3) return `M${pts.map(([x, y]) => `${x},${y}`).join(' L')}`
  let d = `M${pts[0][0]},${pts[0][1]}`
  for (let i = 1; i < pts.length - 1; i++) {
    const mx = (pts[i][0] + pts[i + 1][0]) / 2
    const my = (pts[i][1] + pts[i + 1][1]) / 2
    d += ` Q${pts[i][0]},${pts[i][1]} ${mx},${my}`
  }
  const last = pts[pts.length - 1]
  return `${d} L${last[0]},${last[1]}`
}
