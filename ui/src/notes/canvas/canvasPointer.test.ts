import { describe, expect, it } from 'vitest'
import type { CanvasState } from './canvasActions'
import type { Point } from './canvasDocument'
import * as m from './canvasModel'
import { doubleClick, press, previewOf, release, step, type Drag, type PointerPress } from './canvasPointer'
import { board, idMaker, shape, stateOf } from './canvasTestState'

const at = (x: number, y: number) => ({ at: { x, y }, client: { x, y } })
const down = (x: number, y: number, extra: Partial<PointerPress> = {}): PointerPress => ({
  ...at(x, y),
  button: 0,
  shift: false,
  alt: false,
  handle: null,
  ...extra,
})

/** A press, moves and the release, as the editor feeds them, with each change to the state applied. */
function gesture(s: CanvasState, from: PointerPress, moves: Point[]) {
  let state = s
  const take = (c: { ui?: object; commit?: m.Scene }) => {
    state = { ...state, ...c.ui, scene: c.commit ?? state.scene }
  }
  const pressed = press(state, from, idMaker())
  take(pressed)
  let drag: Drag | null = pressed.drag
  const commits: m.Scene[] = pressed.commit ? [pressed.commit] : []
  for (const p of moves) {
    const r = step(drag!, state, at(p.x, p.y))
    take(r)
    if (r.commit) commits.push(r.commit)
    drag = r.drag
  }
  const preview = previewOf(drag)
  const end = drag ? release(drag, state) : {}
  take(end)
  if (end.commit) commits.push(end.commit)
  return { pressed, preview, end, commits, state }
}

describe('a press', () => {
  it.each([
    ['the middle button pans with any tool', { tool: 'pen' }, { button: 1 }, 'pan'],
    ['Alt with the main button pans', { tool: 'pen' }, { alt: true }, 'pan'],
    ['Space held pans', { tool: 'select', space: true }, {}, 'pan'],
    ['the pan tool pans', { tool: 'pan' }, {}, 'pan'],
    ['the right button does nothing', { tool: 'pen' }, { button: 2 }, null],
    ['an open crop box takes the press', { cropBox: { id: 'a', box: { x: 0, y: 0, w: 1, h: 1 } } }, {}, 'crop'],
    ['a handle of the one selected element resizes', { selected: ['a'] }, { handle: 'br' }, 'resize'],
    ['its rotate handle rotates', { selected: ['a'] }, { handle: 'rotate' }, 'rotate'],
    ['a handle with two selected is a plain press', { selected: ['a', 'b'] }, { handle: 'br' }, 'move'],
    ['the select tool on an element moves it', {}, {}, 'move'],
    ['the select tool on a locked element only selects it', {}, { at: { x: 10, y: 210 } }, null],
    ['the select tool on nothing draws a marquee', {}, { at: { x: 500, y: 500 } }, 'marquee'],
    ['a shape tool draws', { tool: 'shape' }, {}, 'draw'],
    ['a pen draws', { tool: 'pen' }, {}, 'draw'],
    ['a line tool draws', { tool: 'dashed-line' }, {}, 'draw'],
    ['the eraser erases', { tool: 'eraser' }, {}, 'erase'],
    ['a polyline click starts no gesture', { tool: 'polyline' }, {}, null],
  ] as [string, Partial<CanvasState>, Partial<PointerPress>, Drag['type'] | null][])('%s', (_, s, e, type) => {
    expect(press(stateOf(s), down(10, 10, e), idMaker()).drag?.type ?? null).toBe(type)
  })

  it.each([
    ['a click selects the element', [], false, 'a', ['a']],
    ['Shift adds the element', ['b'], true, 'a', ['b', 'a']],
    ['Shift on a selected element takes it out', ['a', 'b'], true, 'a', ['b']],
    ['a click on a locked element selects it', ['a'], false, 'locked', ['locked']],
  ])('select: %s', (_, selected, shift, target, want) => {
    const where = { a: down(10, 10), locked: down(10, 210) }[target as 'a' | 'locked']
    const r = press(stateOf({ selected, selectedConnector: 'k' }), { ...where, shift }, idMaker())
    expect(r.ui).toEqual({ selected: want, selectedConnector: null })
  })

  it('select: a press on a selected element moves the whole selection, leaving locked elements', () => {
    const r = press(stateOf({ selected: ['a', 'b', 'locked'] }), down(10, 10), idMaker())
    expect(r.drag).toMatchObject({ type: 'move', ids: ['a', 'b'] })
  })

  it('select: a press near a connector selects it alone', () => {
    const r = press(stateOf({ selected: ['a'] }), down(150, 25), idMaker())
    expect(r).toEqual({ drag: null, ui: { selected: [], selectedConnector: 'k' } })
  })

  it.each([
    ['without Shift drops the selection', false, { selectedConnector: null, selected: [] }],
    ['with Shift keeps it', true, { selectedConnector: null }],
  ])('select: a press on nothing %s', (_, shift, ui) => {
    expect(press(stateOf({ selected: ['a'] }), down(500, 500, { shift }), idMaker()).ui).toEqual(ui)
  })

  it('connect: the first shape waits, the same one again does nothing, a second one joins them', () => {
    const s = stateOf({ tool: 'connect', scene: { ...board(), connectors: [] }, color: '#10b981' })
    const first = press(s, down(10, 10), idMaker())
    expect(first).toEqual({ drag: null, ui: { pending: 'a' } })
    const waiting = { ...s, pending: 'a' }
    expect(press(waiting, down(20, 20), idMaker())).toEqual({ drag: null })
    expect(press(waiting, down(500, 500), idMaker())).toEqual({ drag: null })
    const joined = press(waiting, down(210, 10), idMaker())
    expect(joined.ui).toEqual({ pending: null })
    expect(joined.commit!.connectors).toMatchObject([{ id: 'n1', from: 'a', to: 'b', color: '#10b981', arrow: 'end' }])
  })

  it.each([
    ['text', { kind: 'text', w: 240, h: 44, color: null }],
    ['sticky', { kind: 'sticky', w: 220, h: 150, color: '#10b981' }],
  ] as const)('%s: a press places it, selects it and opens its editor', (tool, want) => {
    const r = press(stateOf({ tool, color: '#10b981' }), down(500, 400), idMaker())
    const el = r.commit!.elements[3]
    expect(el).toMatchObject({ id: 'n1', x: 500, y: 400, text: '', ...want })
    expect(r.ui).toEqual({ selected: ['n1'] })
    expect(r.edit).toBe(el)
  })

  it('polyline: each press adds a point', () => {
    const r = press(stateOf({ tool: 'polyline', polyline: [{ x: 0, y: 0 }] }), down(5, 6), idMaker())
    expect(r.ui).toEqual({
      polyline: [
        { x: 0, y: 0 },
        { x: 5, y: 6 },
      ],
    })
  })
})

describe('a gesture from press to release', () => {
  it('a move without movement stores nothing', () => {
    expect(gesture(stateOf(), down(10, 10), []).commits).toEqual([])
  })

  it('a move stores one step, from the scene at the press, and shows guides while it lasts', () => {
    // b moved left until its top edge and a's line up: b snaps onto a's y
    const g = gesture(stateOf(), down(210, 10), [{ x: 150, y: 13 }])
    expect(g.preview.guides.length).toBeGreaterThan(0)
    expect(g.end.before).toEqual(board())
    expect(g.commits).toHaveLength(1)
    expect(g.commits[0].elements.find((e) => e.id === 'b')).toMatchObject({ x: 140, y: 0 })
  })

  it('a move snaps to the grid when asked', () => {
    const g = gesture(stateOf({ snapGrid: true }), down(210, 10), [{ x: 150, y: 40 }])
    expect(g.commits[0].elements.find((e) => e.id === 'b')).toMatchObject({ x: 144, y: 24 })
  })

  it.each([
    ['the lower right handle grows the box', 'br', { x: 150, y: 80 }, { x: 0, y: 0, w: 150, h: 80 }],
    ['the upper left one moves the corner', 'tl', { x: 40, y: 30 }, { x: 40, y: 30, w: 60, h: 20 }],
    ['no box gets smaller than 12', 'br', { x: -500, y: -500 }, { x: 0, y: 0, w: 12, h: 12 }],
  ])('resize: %s', (_, handle, to, box) => {
    const from = handle === 'br' ? down(100, 50, { handle }) : down(0, 0, { handle })
    const g = gesture(stateOf({ selected: ['a'] }), from, [to])
    expect(g.commits[0].elements[0]).toMatchObject(box)
  })

  it('rotate: a quarter turn about the centre', () => {
    const g = gesture(stateOf({ selected: ['a'] }), down(50, -30, { handle: 'rotate' }), [{ x: 130, y: 25 }])
    expect(g.commits[0].elements[0].rotation).toBe(90)
  })

  it.each([
    ['a marquee of a few units is a click and keeps the selection', [{ x: 503, y: -8 }], ['b']],
    ['a marquee picks what it holds whole', [{ x: -10, y: 100 }], ['a', 'b']],
  ])('%s', (_, moves, selected) => {
    const g = gesture(stateOf({ selected: ['b'] }), down(500, -10, { shift: true }), moves)
    expect(g.state.selected).toEqual(selected)
  })

  it('a marquee is drawn only once the pointer has moved', () => {
    const s = stateOf()
    const r = press(s, down(500, 500), idMaker())
    expect(previewOf(r.drag).marquee).toBeNull()
    expect(previewOf(step(r.drag!, s, at(520, 530)).drag).marquee).toEqual({ x: 500, y: 500, w: 20, h: 30 })
  })

  it.each([
    ['a pen stroke of one point is dropped', 'pen', [], 0],
    [
      'a pen stroke skips points under 2 units from the last',
      'pen',
      [
        { x: 11, y: 10 },
        { x: 20, y: 10 },
      ],
      2,
    ],
    ['a line of 3 units is dropped', 'line', [{ x: 13, y: 13 }], 0],
    ['a longer line is kept', 'arrow', [{ x: 60, y: 10 }], 2],
  ])('draw: %s', (_, tool, moves, points) => {
    const g = gesture(
      stateOf({ tool: tool as CanvasState['tool'], scene: { elements: [], connectors: [] } }),
      down(10, 10),
      moves,
    )
    expect(g.commits.length).toBe(points ? 1 : 0)
    if (points) expect(g.commits[0].elements[0].points).toHaveLength(points)
  })

  it('draw: a shape dragged up and left is stored with a positive size, and selected', () => {
    const g = gesture(stateOf({ tool: 'shape', shapeKind: 'diamond', fillOn: false }), down(500, 500), [
      { x: 400, y: 420 },
    ])
    expect(g.commits[0].elements[3]).toMatchObject({ shapeKind: 'diamond', x: 400, y: 420, w: 100, h: 80, fill: null })
    expect(g.state.selected).toEqual(['n1'])
  })

  it('draw: a shape too small to see is dropped', () => {
    expect(gesture(stateOf({ tool: 'shape' }), down(500, 500), [{ x: 505, y: 540 }]).commits).toEqual([])
  })

  it('the eraser stores a step for each press or move that removes something, and none for the others', () => {
    const g = gesture(stateOf({ tool: 'eraser' }), down(500, 500), [
      { x: 10, y: 10 },
      { x: 600, y: 600 },
      { x: 210, y: 10 },
    ])
    expect(g.commits.map((c) => c.elements.map((e) => e.id))).toEqual([['b', 'locked'], ['locked']])
  })

  it('a pan moves the view by the pointer on the screen', () => {
    const s = stateOf({ tool: 'pan', view: { x: 5, y: 5, scale: 2 } })
    const r = press(s, down(100, 100), idMaker())
    expect(step(r.drag!, s, at(130, 90)).view).toEqual({ x: 35, y: -5, scale: 2 })
    expect(previewOf(r.drag).panning).toBe(true)
  })

  it('a crop drag draws the crop box and stores nothing', () => {
    const s = stateOf({ cropBox: { id: 'img', box: { x: 0, y: 0, w: 1, h: 1 } } })
    const r = press(s, down(40, 30), idMaker())
    expect(step(r.drag!, s, at(10, 50)).ui).toEqual({ cropBox: { id: 'img', box: { x: 10, y: 30, w: 30, h: 20 } } })
    expect(release(r.drag!, s)).toEqual({})
  })
})

describe('a double click', () => {
  const image = { id: 'img', kind: 'image' as const, x: 300, y: 300, w: 100, h: 100 }
  const scene = {
    elements: [
      shape('s', 0, 0),
      shape('ls', 0, 100, { locked: true }),
      { id: 't', kind: 'text' as const, x: 200, y: 0, w: 50, h: 40 },
      image,
    ],
    connectors: [],
  }
  it.each([
    ['on a shape edits its text', { x: 10, y: 10 }, { drag: null, ui: { selected: ['s'] }, edit: scene.elements[0] }],
    ['on a text edits it', { x: 210, y: 10 }, { drag: null, ui: { selected: ['t'] }, edit: scene.elements[2] }],
    ['on a locked shape does nothing', { x: 10, y: 110 }, { drag: null }],
    [
      'on an image starts its crop',
      { x: 350, y: 350 },
      { drag: null, ui: { cropBox: { id: 'img', box: { x: 310, y: 310, w: 80, h: 80 } } } },
    ],
    ['on nothing does nothing', { x: 900, y: 900 }, { drag: null }],
  ])('%s', (_, p, want) => {
    expect(doubleClick(stateOf({ scene }), p)).toEqual(want)
  })

  it('does nothing with another tool than Select', () => {
    expect(doubleClick(stateOf({ scene, tool: 'pen' }), { x: 10, y: 10 })).toEqual({ drag: null })
  })
})
