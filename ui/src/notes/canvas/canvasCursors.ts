// Cursors of the canvas's drawing tools: the tool's outline drawn twice on a 24 × 24 canvas (a
// white halo, then the ink) and used as a CSS cursor with the tool's tip as hot spot.

export type CursorTool = 'pen' | 'pencil' | 'brush' | 'highlighter' | 'eraser' | 'sticky'

interface CursorShape {
  path: string
  hot: [number, number]
}

// Outlines in a 24 × 24 box; the tips sit at the lower left.
const SHAPES: Record<CursorTool, CursorShape> = {
  pen: { path: 'M3 21 L5 15 L17 3 L21 7 L9 19 Z M15 5 L19 9', hot: [3, 21] },
  pencil: { path: 'M3 21 L4 17 L17 4 L20 7 L7 20 Z M4 17 L7 20', hot: [3, 21] },
  brush: { path: 'M3 21 C3 17 5 15 8 15 L19 4 L20 5 L9 16 C9 19 7 21 3 21 Z', hot: [3, 21] },
  highlighter: { path: 'M4 20 L7 14 L16 5 L20 9 L11 18 Z M4 20 L9 20', hot: [4, 20] },
  eraser: { path: 'M7 21 L3 17 L14 6 L20 12 L11 21 Z M9 11 L15 17', hot: [5, 19] },
  sticky: { path: 'M4 4 L20 4 L20 14 L14 20 L4 20 Z M14 20 L14 14 L20 14', hot: [4, 4] },
}

const INK = '#1f2430'
const HIGHLIGHTER_INK = '#d97706'
const FALLBACK = 'crosshair'
const cache = new Map<CursorTool, string>()

/** The CSS cursor of a drawing tool; a crosshair when it cannot be drawn. */
export function toolCursor(tool: CursorTool): string {
  const known = cache.get(tool)
  if (known) return known
  let cursor = FALLBACK
  try {
    const canvas = document.createElement('canvas')
    canvas.width = 24
    canvas.height = 24
    const ctx = canvas.getContext('2d')
    if (!ctx) throw new Error('no 2d context')
    const shape = SHAPES[tool]
    const path = new Path2D(shape.path)
    ctx.lineJoin = 'round'
    ctx.lineCap = 'round'
    ctx.strokeStyle = '#ffffff'
    ctx.lineWidth = 3.2
    ctx.stroke(path)
    ctx.strokeStyle = tool === 'highlighter' ? HIGHLIGHTER_INK : INK
    ctx.lineWidth = 1.6
    ctx.stroke(path)
    cursor = `url("${canvas.toDataURL('image/png')}") ${shape.hot[0]} ${shape.hot[1]}, ${FALLBACK}`
  } catch (err) {
    console.warn('[canvasCursors] raster failed, using fallback:', err)
  }
  cache.set(tool, cursor)
  return cursor
}

// A small shape with a plus, for the shape tools.
const SHAPE_CURSOR_SVG =
  "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>" +
  "<g fill='none' stroke-linecap='round'><path d='M4 8h10v10H4z M18 2v6 M15 5h6' stroke='white' stroke-width='3.2'/>" +
  "<path d='M4 8h10v10H4z M18 2v6 M15 5h6' stroke='%231f2430' stroke-width='1.6'/></g></svg>"
export const SHAPE_CURSOR = `url("data:image/svg+xml;utf8,${SHAPE_CURSOR_SVG}") 4 8, crosshair`

const DRAWN: readonly string[] = ['pen', 'pencil', 'brush', 'highlighter', 'eraser', 'sticky']

/** The board's cursor for a tool, with Space held (`space`) or a pan under way (`panning`). */
export function cursorOf(tool: string, space: boolean, panning: boolean): string {
  if (panning) return 'grabbing'
  if (space || tool === 'pan') return 'grab'
  if (tool === 'text') return 'text'
  if (tool === 'connect') return 'copy'
  if (tool === 'shape') return SHAPE_CURSOR
  if (tool === 'select') return 'default'
  return DRAWN.includes(tool) ? toolCursor(tool as CursorTool) : 'crosshair'
}
