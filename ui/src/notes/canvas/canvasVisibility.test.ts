import { describe, expect, it } from 'vitest'
import { type Box, type CanvasElement, type CanvasView, type Connector } from './canvasDocument'
import * as m from './canvasModel'
import { byIdOf, connectorsIn, elementsIn, extentOf, keepWindow, viewWindow, withSelection } from './canvasVisibility'
import { link, shape } from './canvasTestState'

const SIZE = { w: 800, h: 600 }
const at = (x: number, y: number, scale = 1): CanvasView => ({ x, y, scale })
const ids = (els: CanvasElement[]) => els.map((e) => e.id)
const stroke = (id: string, pts: [number, number][], width = 3): CanvasElement => ({
  id,
  kind: 'stroke',
  toolStyle: 'pen',
  points: pts.map(([x, y]) => ({ x, y })),
  width,
})

// The window of view 0,0,1 on 800 × 600 runs from -200 to 1000 in x and -200 to 800 in y.
describe('which elements a view draws', () => {
  it.each<[string, CanvasElement, CanvasView, boolean]>([
    ['a shape on screen', shape('s', 100, 100), at(0, 0), true],
    ['a shape just off screen, inside the margin', shape('s', 900, 100), at(0, 0), true],
    ['a shape far to the right', shape('s', 3000, 100), at(0, 0), false],
    ['a shape far above', shape('s', 100, -3000), at(0, 0), false],
    ['the far shape once the view is panned to it', shape('s', 3000, 100), at(-2800, 0), true],
    ['the far shape once zoomed out to 10 %', shape('s', 3000, 100), at(0, 0, 0.1), true],
    ['a near shape zoomed in 4× about a point far from it', shape('s', 0, 0), at(-8000, -8000, 4), false],
    [
      'a long shape whose corner turns into view when rotated',
      shape('s', 1150, 400, { w: 20, h: 400, rotation: 90 }),
      at(0, 0),
      true,
    ],
    ['the same shape unrotated', shape('s', 1150, 400, { w: 20, h: 400 }), at(0, 0), false],
    [
      'a thick stroke whose width reaches into view',
      stroke(
        'k',
        [
          [1020, 0],
          [1100, 0],
        ],
        40,
      ),
      at(0, 0),
      true,
    ],
    [
      'the same stroke drawn thin',
      stroke('k', [
        [1020, 0],
        [1100, 0],
      ]),
      at(0, 0),
      false,
    ],
    [
      'a stroke far off',
      stroke('k', [
        [5000, 0],
        [5100, 0],
      ]),
      at(0, 0),
      false,
    ],
    ['a stroke without points (no place: always drawn)', stroke('k', []), at(0, 0), true],
    ['a text box without a position (always drawn)', { id: 't', kind: 'text', text: 'x' }, at(0, 0), true],
  ])('%s', (_, el, view, drawn) => {
    expect(ids(elementsIn([el], viewWindow(view, SIZE)))).toEqual(drawn ? [el.id] : [])
  })

  it('keeps the order of the board and answers the board itself when everything is in view', () => {
    const board = [shape('c', 300, 0), shape('far', 9000, 0), shape('a', 0, 0), shape('b', 100, 0)]
    expect(ids(elementsIn(board, viewWindow(at(0, 0), SIZE)))).toEqual(['c', 'a', 'b'])
    const near = board.filter((e) => e.id !== 'far')
    expect(elementsIn(near, viewWindow(at(0, 0), SIZE))).toBe(near)
  })
})

describe('the window a view keeps', () => {
  const start = at(-150, -150)
  const first = viewWindow(start, SIZE)
  const middle = { x: 400, y: 300 }
  const edges = (b: Box) => [b.x, b.y, b.x + b.w, b.y + b.h].map(Math.round)

  it.each<[string, CanvasView, boolean]>([
    ['a small pan', at(-190, -110), true],
    ['a notch of zoom in about the middle', m.zoomAt(start, m.WHEEL_FACTOR, middle), true],
    ['a notch of zoom out about the middle', m.zoomAt(start, 1 / m.WHEEL_FACTOR, middle), true],
    ['a notch of zoom in about a corner', m.zoomAt(start, m.WHEEL_FACTOR, { x: 0, y: 0 }), true],
    ['a pan past the margin', at(-450, -150), false],
    ['four notches of zoom in', m.zoomAt(start, m.WHEEL_FACTOR ** 4, middle), false],
    ['three notches of zoom out', m.zoomAt(start, m.WHEEL_FACTOR ** -3, middle), false],
  ])('%s (kept: %s)', (_, view, kept) => {
    expect(keepWindow(first, view, SIZE) === first).toBe(kept)
  })

  it('is the same window after a notch of zoom and its way back', () => {
    const zoomed = m.zoomAt(start, m.WHEEL_FACTOR, middle)
    const back = m.zoomAt(zoomed, 1 / m.WHEEL_FACTOR, middle)
    expect(keepWindow(keepWindow(first, zoomed, SIZE), back, SIZE)).toBe(first)
  })

  it('moves only the edge a pan runs into', () => {
    // 150 px to the right: the right edge is too near and moves out, the left one is still fine
    const next = keepWindow(first, at(-300, -150), SIZE)
    const [x0, y0, , y1] = edges(first)
    expect(edges(next)).toEqual([x0, y0, 300 + 800 + 200, y1])
  })

  it('holds the surface with at least half a margin to spare, whatever the walk of views', () => {
    let seed = 7
    const rnd = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31
    let view = at(0, 0)
    let win: Box | null = null
    let changes = 0
    for (let i = 0; i < 500; i++) {
      view =
        rnd() < 0.5
          ? { ...view, x: view.x + (rnd() - 0.5) * 400, y: view.y + (rnd() - 0.5) * 400 }
          : m.zoomAt(view, rnd() < 0.5 ? m.WHEEL_FACTOR : 1 / m.WHEEL_FACTOR, { x: rnd() * 800, y: rnd() * 600 })
      const next = keepWindow(win, view, SIZE)
      if (next !== win) changes++
      win = next
      const margin = 800 / 4 / view.scale
      const s = { x0: -view.x / view.scale, y0: -view.y / view.scale }
      const spare = [
        s.x0 - win.x,
        s.y0 - win.y,
        win.x + win.w - (s.x0 + 800 / view.scale),
        win.y + win.h - (s.y0 + 600 / view.scale),
      ]
      for (const v of spare) {
        expect(v).toBeGreaterThanOrEqual(margin / 2 - 1e-6)
        expect(v).toBeLessThanOrEqual(2 * margin + 1e-6)
      }
    }
    expect(changes).toBeLessThan(400)
  })
})

describe('the grid that answers a window', () => {
  // A board of every sort of element, spread over negative and positive coordinates, some far
  // larger than a cell of the grid, some without a place.
  let seed = 11
  const rnd = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31
  const board: CanvasElement[] = Array.from({ length: 600 }, (_, i) => {
    const x = (rnd() - 0.5) * 20000
    const y = (rnd() - 0.5) * 20000
    if (i % 50 === 0) return { id: `t${i}`, kind: 'text', text: 'no place' }
    if (i % 37 === 0) return shape(`big${i}`, x, y, { w: 30000, h: 300 })
    if (i % 41 === 0) return shape(`back${i}`, x, y, { w: -900, h: -400 })
    if (i % 5 === 0)
      return stroke(`k${i}`, [
        [x, y],
        [x + rnd() * 900, y + rnd() * 900],
      ])
    return shape(`s${i}`, x, y, { w: 20 + rnd() * 1200, h: 20 + rnd() * 700, rotation: i % 7 === 0 ? 30 : 0 })
  })
  const connectors: Connector[] = Array.from({ length: 300 }, (_, i) =>
    link(`c${i}`, board[Math.floor(rnd() * 600)].id, i % 40 === 0 ? 'gone' : board[Math.floor(rnd() * 600)].id),
  )
  const byId = byIdOf(board)
  const meets = (a: Box, b: Box) => a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h
  const windows: Box[] = [
    ...Array.from({ length: 60 }, () => ({
      x: (rnd() - 0.5) * 24000,
      y: (rnd() - 0.5) * 24000,
      w: rnd() * 4000,
      h: rnd() * 4000,
    })),
    { x: -1e6, y: -1e6, w: 2e6, h: 2e6 },
    { x: 0, y: 0, w: 0, h: 0 },
  ]

  it('answers what looking at every element answers, in the board order', () => {
    const expected = (win: Box) =>
      board.filter((e) => {
        const b = extentOf(e)
        return !b || meets(b, win)
      })
    // the first question looks at every element, the next ones ask the grid
    for (const win of windows) expect(elementsIn(board, win).map((e) => e.id)).toEqual(expected(win).map((e) => e.id))
  })

  it('answers the same connectors as looking at every connector', () => {
    const expected = (win: Box) =>
      connectors.filter((c) => {
        const a = byId.get(c.from)
        const b = byId.get(c.to)
        if (!a || !b) return false
        const ea = extentOf(a)
        const eb = extentOf(b)
        if (!ea || !eb) return true
        const x = Math.min(ea.x, eb.x)
        const y = Math.min(ea.y, eb.y)
        return meets(
          { x, y, w: Math.max(ea.x + ea.w, eb.x + eb.w) - x, h: Math.max(ea.y + ea.h, eb.y + eb.h) - y },
          win,
        )
      })
    for (const win of windows)
      expect(connectorsIn(connectors, byId, win).map((c) => c.id)).toEqual(expected(win).map((c) => c.id))
  })
})

describe('which connectors a view draws', () => {
  const board = [shape('l', -3000, 100), shape('r', 3000, 100), shape('far', 3000, 5000), shape('on', 100, 100)]
  const byId = byIdOf(board)
  it.each([
    ['between two ends off either side, crossing the view', link('k', 'l', 'r'), true],
    ['between two ends off the same side', link('k', 'r', 'far'), false],
    ['from an end in view to one far off', link('k', 'on', 'far'), true],
    ['to an element that is gone', link('k', 'on', 'gone'), false],
  ])('%s', (_, c, drawn) => {
    expect(connectorsIn([c], byId, viewWindow(at(0, 0), SIZE)).map((x) => x.id)).toEqual(drawn ? ['k'] : [])
  })
})

describe('the selection a view draws', () => {
  // a and b in the window, far1 and far2 well past it; connectors a-b, a-far1, far1-far2
  const board = {
    elements: [shape('far1', 5000, 0), shape('a', 0, 0), shape('far2', 5000, 3000), shape('b', 200, 0)],
    connectors: [link('ab', 'a', 'b'), link('afar', 'a', 'far1'), link('farfar', 'far1', 'far2')],
  }
  const byId = byIdOf(board.elements)
  const win = viewWindow(at(0, 0), SIZE)
  const shown = { elements: elementsIn(board.elements, win), connectors: connectorsIn(board.connectors, byId, win) }

  it.each<[string, string[], string[], string[]]>([
    ['nothing selected', [], ['a', 'b'], ['ab', 'afar']],
    ['a selection in the window', ['b', 'a'], ['a', 'b'], ['ab', 'afar']],
    [
      'a selected shape past the window, in its board place',
      ['a', 'far1'],
      ['far1', 'a', 'b'],
      ['ab', 'afar', 'farfar'],
    ],
    [
      'both far shapes, with the connector between them',
      ['far2', 'far1'],
      ['far1', 'a', 'far2', 'b'],
      ['ab', 'afar', 'farfar'],
    ],
    ['a selected id no longer on the board', ['gone'], ['a', 'b'], ['ab', 'afar']],
  ])('%s', (_, selected, elements, connectors) => {
    const out = withSelection(shown, board, byId, selected)
    expect(ids(out.elements)).toEqual(elements)
    expect(out.connectors.map((c) => c.id)).toEqual(connectors)
  })

  it("answers the window's own lists when it holds the whole selection, so nothing is drawn again", () => {
    expect(withSelection(shown, board, byId, ['a', 'b'])).toBe(shown)
  })

  it('answers the board itself when the selection brings in every element the window left out', () => {
    expect(withSelection(shown, board, byId, ['far2', 'a', 'far1'])).toBe(board)
  })
})
