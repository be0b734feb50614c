import { describe, expect, it } from 'vitest'
import type { CanvasElement, CanvasView } from './canvasDocument'
import { byIdOf, connectorsIn, elementsIn, viewWindow } from './canvasVisibility'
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

// The window of view 0,0,1 on 800 × 600 runs from -400 to 1200 in x and -400 to 1200 in y.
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
      shape('s', 1300, 400, { w: 20, h: 400, rotation: 90 }),
      at(0, 0),
      true,
    ],
    ['the same shape unrotated', shape('s', 1300, 400, { w: 20, h: 400 }), at(0, 0), false],
    [
      'a thick stroke whose width reaches into view',
      stroke(
        'k',
        [
          [1220, 0],
          [1300, 0],
        ],
        40,
      ),
      at(0, 0),
      true,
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

  it('asks for the same window for small pans and zooms back, and a new one past the margin', () => {
    const key = (v: CanvasView) => JSON.stringify(viewWindow(v, SIZE))
    expect(key(at(-160, -140))).toBe(key(at(-150, -150)))
    expect(key(at(-390, -10))).toBe(key(at(-150, -150)))
    expect(key(at(-450, -150))).not.toBe(key(at(-150, -150)))
    expect(key(at(-150, -150, 1.12))).not.toBe(key(at(-150, -150)))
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
