import { describe, expect, it } from 'vitest'
import type { CanvasElement, Crop } from './canvasDocument'
import * as m from './canvasModel'
import { link } from './canvasTestState'

const ids = () => {
  let n = 0
  return () => `n${++n}`
}
const shape = (
  id: string,
  x: number,
  y: number,
  w = 100,
  h = 50,
  extra: Partial<CanvasElement> = {},
): CanvasElement => ({
  id,
  kind: 'shape',
  shapeKind: 'rect',
  x,
  y,
  w,
  h,
  ...extra,
})
const stroke = (id: string, pts: [number, number][], extra: Partial<CanvasElement> = {}): CanvasElement => ({
  id,
  kind: 'stroke',
  toolStyle: 'pen',
  points: pts.map(([x, y]) => ({ x, y })),
  ...extra,
})
const idsOf = (els: CanvasElement[]) => els.map((e) => e.id)

describe('zoom', () => {
  it.each([
    [
      'in at the top-left corner keeps the corner',
      { x: 0, y: 0, scale: 1 },
      1.12,
      { x: 0, y: 0 },
      { x: 0, y: 0, scale: 1.12 },
    ],
    [
      'about a point keeps the world point under it',
      { x: 10, y: 20, scale: 1 },
      2,
      { x: 110, y: 220 },
      { x: -90, y: -180, scale: 2 },
    ],
    ['never above 400 %', { x: 0, y: 0, scale: 3.9 }, 1.2, { x: 0, y: 0 }, { x: 0, y: 0, scale: 4 }],
    ['never below 10 %', { x: 0, y: 0, scale: 0.11 }, 1 / 1.2, { x: 0, y: 0 }, { x: 0, y: 0, scale: 0.1 }],
  ])('%s', (_, view, factor, anchor, expected) => {
    const v = m.zoomAt(view, factor, anchor)
    expect({ x: v.x, y: v.y, scale: Math.round(v.scale * 1000) / 1000 }).toEqual(expected)
    // the world point under the anchor is where it was
    const before = m.toWorld(view, anchor)
    const after = m.toWorld(v, anchor)
    expect(after.x).toBeCloseTo(before.x)
    expect(after.y).toBeCloseTo(before.y)
  })
})

describe('fit to content', () => {
  it.each([
    ['nothing to fit: the home view', [], { x: 0, y: 0, scale: 1 }],
    // 1000 × 1000 surface, box 0..880 × 0..440: min(880/880, 880/440) = 1, centred
    ['one box fills the surface less the margins', [shape('a', 0, 0, 880, 440)], { x: 60, y: 280, scale: 1 }],
    // a stroke counts as a point at the top-left of its points
    [
      'a stroke adds only the corner of its points',
      [
        shape('a', 0, 0, 100, 100),
        stroke('s', [
          [1800, 100],
          [2000, 900],
        ]),
      ],
      { scale: 880 / 1800 },
    ],
    ['a tiny box is not zoomed beyond 400 %', [shape('a', 10, 10, 2, 2)], { scale: 4 }],
  ])('%s', (_, els, expected) => {
    expect(m.fitView(els, 1000, 1000)).toMatchObject(expected)
  })
})

describe('copies', () => {
  it('a duplicate moves by 24 with every point, gets a new id and no group, and is selected', () => {
    const s = stroke(
      's',
      [
        [0, 0],
        [10, 5],
      ],
      { groupId: 'g' },
    )
    const r = m.duplicate({ elements: [s, shape('b', 0, 0)], connectors: [] }, ['s'], ids())
    expect(r.selected).toEqual(['n1'])
    expect(r.scene.elements[2]).toEqual({
      id: 'n1',
      kind: 'stroke',
      toolStyle: 'pen',
      points: [
        { x: 24, y: 24 },
        { x: 34, y: 29 },
      ],
    })
    expect(r.scene.elements[0]).toBe(s)
  })

  it('paste places the clipboard 16 units off', () => {
    const r = m.paste({ elements: [], connectors: [] }, [shape('a', 100, 100)], ids())
    expect(r.scene.elements).toMatchObject([{ id: 'n1', x: 116, y: 116 }])
  })
})

describe('eraser', () => {
  const scene: m.Scene = {
    elements: [
      stroke('s', [
        [0, 0],
        [100, 0],
      ]),
      shape('a', 200, 0),
      shape('b', 400, 0),
      shape('locked', 200, 200, 100, 50, { locked: true }),
      shape('hidden', 400, 200, 100, 50, { hidden: true }),
    ],
    connectors: [link('ab', 'a', 'b'), link('bl', 'b', 'locked')],
  }
  it.each([
    ['a stroke within 12 units of a segment', { x: 50, y: 11 }, 1, ['s'], ['ab', 'bl']],
    ['not 13 units off', { x: 50, y: 13 }, 1, [], ['ab', 'bl']],
    ['the reach is 12 screen pixels: 24 units at 50 %', { x: 50, y: 20 }, 0.5, ['s'], ['ab', 'bl']],
    ['a box and the connectors attached to it', { x: 190, y: 10 }, 1, ['a'], ['bl']],
    ['a locked element stays', { x: 250, y: 225 }, 1, [], ['ab', 'bl']],
    ['a hidden element stays', { x: 450, y: 225 }, 1, [], ['ab', 'bl']],
  ])('%s', (_, p, scale, removed, connectors) => {
    const r = m.eraseAt(scene, p, scale)
    expect(scene.elements.filter((e) => !r.scene.elements.includes(e)).map((e) => e.id)).toEqual(removed)
    expect(r.removed).toBe(removed.length)
    expect(r.scene.connectors.map((c) => c.id)).toEqual(connectors)
  })
})

describe('moving', () => {
  const others = [shape('a', 0, 0, 100, 50), shape('b', 300, 200, 100, 50)]
  const opts = { grid: false, objects: true, scale: 1 }

  it.each([
    // moving b by (-95, 0): its left edge at 205; nothing near; a right edge at 100 is 105 away
    ['far from everything: no snap', -95, -300, { dx: -95, dy: -300, guides: 0 }],
    // b's left at 300 - 195 = 105 is 5 from a's right (100): crossed edges snap
    ['its left edge next to the other right edge', -195, -100, { dx: -200, dy: -100, guides: 1 }],
    // b's left at 6 is 6 from a's left (0)
    ['its left edge near the other left edge', -294, -50, { dx: -300, dy: -50, guides: 1 }],
    // both axes: left to left, top to the other's bottom (50)
    ['both axes at once', -297, -147, { dx: -300, dy: -150, guides: 2 }],
  ])('%s', (_, dx, dy, expected) => {
    const r = m.snapMove(others, ['b'], dx, dy, opts)
    expect({ dx: r.dx, dy: r.dy, guides: r.guides.length }).toEqual(expected)
  })

  it('the threshold is 8 screen pixels: 16 units at 50 %, none at 200 %', () => {
    expect(m.snapMove(others, ['b'], -288, -50, { ...opts, scale: 0.5 }).dx).toBe(-300)
    expect(m.snapMove(others, ['b'], -296, -50, { ...opts, scale: 2 }).dx).toBe(-296)
  })

  it('the guide runs across both elements', () => {
    const [g] = m.snapMove(others, ['b'], -294, -50, opts).guides
    expect(g).toEqual({ axis: 'x', at: 0, from: 0, to: 200 })
  })

  it('with snap to grid the first element lands on the grid and no guides appear', () => {
    const r = m.snapMove(others, ['b'], -294, -50, { ...opts, grid: true })
    expect(r).toEqual({ dx: -300, dy: -56, guides: [] })
    expect((300 + r.dx) % 24).toBe(0)
    expect((200 + r.dy) % 24).toBe(0)
  })

  it('two elements moving together do not snap to objects', () => {
    expect(m.snapMove([...others, shape('c', 500, 500)], ['b', 'c'], -294, -50, opts)).toEqual({
      dx: -294,
      dy: -50,
      guides: [],
    })
  })
})

describe('drawing rules', () => {
  it.each([
    ['Enter after one click keeps nothing', [{ x: 0, y: 0 }], null],
    [
      'two clicks make a line without heads',
      [
        { x: 0, y: 0 },
        { x: 50, y: 5 },
      ],
      { kind: 'line', width: 2.5, arrow: 'none', color: '#000' },
    ],
  ])('polyline: %s', (_, pts, expected) => {
    const line = m.finishPolyline(pts, '#000', ids())
    if (expected === null) expect(line).toBeNull()
    else expect(line).toMatchObject(expected)
  })

  it.each([
    [
      { w: -40, h: -30 },
      { x: 60, y: 70, w: 40, h: 30 },
    ],
    [
      { w: 7, h: 7 },
      { x: 100, y: 100, w: 7, h: 7 },
    ],
    [{ w: 6, h: 50 }, null],
    [{ w: 50, h: -6 }, null],
  ])('a shape drawn %j is stored as %j', (size, expected) => {
    const r = m.normaliseShape(shape('s', 100, 100, size.w, size.h))
    if (expected === null) expect(r).toBeNull()
    else expect(r).toMatchObject(expected)
  })

  it('an emptied sticky note goes with its connectors; an emptied shape keeps its place', () => {
    const scene: m.Scene = {
      elements: [{ id: 'st', kind: 'sticky', x: 0, y: 0, w: 220, h: 150, text: 'old' }, shape('a', 300, 0)],
      connectors: [link('c', 'st', 'a')],
    }
    expect(m.finishText(scene, 'st', '  ')).toEqual({ elements: [scene.elements[1]], connectors: [] })
    expect(m.finishText(scene, 'a', '').elements[1]).toMatchObject({ id: 'a', text: '' })
  })

  it.each([
    ['br', 50, 20, { x: 0, y: 0, w: 150, h: 70 }],
    ['br', -200, -200, { x: 0, y: 0, w: 12, h: 12 }],
    ['tl', 30, 10, { x: 30, y: 10, w: 70, h: 40 }],
    ['tl', 500, 500, { x: 88, y: 38, w: 12, h: 12 }],
  ] as const)('resizing from %s by (%d, %d)', (handle, dx, dy, expected) => {
    const el = shape('a', 0, 0)
    expect(m.resize(el, { x: 0, y: 0, w: 100, h: 50 }, handle, dx, dy)).toMatchObject(expected)
  })

  const full = null as Crop | null
  // boxes in world units over a 200 × 100 image at the origin
  it.each([
    ['inside', { x: 0, y: 0, w: 100, h: 50 }, full, { x: 0, y: 0, w: 0.5, h: 0.5 }],
    ['drawn beyond the image', { x: -50, y: -20, w: 400, h: 300 }, full, { x: 0, y: 0, w: 1, h: 1 }],
    ['over the bottom-right edge', { x: 150, y: 50, w: 100, h: 100 }, full, { x: 0.75, y: 0.5, w: 0.25, h: 0.5 }],
    ['dragged up and left', { x: 200, y: 100, w: -100, h: -50 }, full, { x: 0.5, y: 0.5, w: 0.5, h: 0.5 }],
    [
      'on an image cropped to its right half',
      { x: 0, y: 0, w: 100, h: 100 },
      { x: 0.5, y: 0, w: 0.5, h: 1 },
      { x: 0.5, y: 0, w: 0.25, h: 1 },
    ],
  ])('crop %s', (_, box, current, expected) => {
    expect(m.cropOf({ x: 0, y: 0, w: 200, h: 100 }, box, current)).toEqual(expected)
  })

  it.each([
    [800, 400, { w: 420, h: 210 }],
    [320, 220, { w: 320, h: 220 }],
  ])('a %i × %i image is placed %j', (w, h, size) => {
    expect(m.imageBox(w, h, { x: 0, y: 0 })).toMatchObject({ ...size, x: -size.w / 2, y: -size.h / 2 })
  })
})

describe('selection commands', () => {
  const row = [shape('a', 0, 0, 100, 50), shape('b', 200, 30, 60, 20), shape('c', 500, 100, 40, 40)]
  const scene: m.Scene = { elements: row, connectors: [] }

  it('clicking a grouped element selects its group; Shift toggles the group', () => {
    const els = [
      shape('a', 0, 0, 10, 10, { groupId: 'g' }),
      shape('b', 0, 0, 10, 10, { groupId: 'g' }),
      shape('c', 0, 0),
    ]
    expect(m.clickSelect(els, [], 'b', false)).toEqual(['a', 'b'])
    expect(m.clickSelect(els, ['c'], 'a', true)).toEqual(['c', 'a', 'b'])
    expect(m.clickSelect(els, ['c', 'a', 'b'], 'a', true)).toEqual(['c'])
  })

  it('group gives two or more one new id; ungroup takes it away', () => {
    const grouped = m.groupElements(scene, ['a', 'b'], 'g1')
    expect(grouped.elements.map((e) => e.groupId)).toEqual(['g1', 'g1', undefined])
    expect(m.groupElements(scene, ['a'], 'g1')).toBe(scene)
    expect(m.ungroupElements(grouped, ['a', 'b']).elements.every((e) => !('groupId' in e))).toBe(true)
  })

  it('lock and hide flip each selected element', () => {
    const once = m.toggleLocked(
      { elements: [shape('a', 0, 0, 1, 1, { locked: true }), shape('b', 0, 0)], connectors: [] },
      ['a', 'b'],
    )
    expect(once.elements.map((e) => e.locked)).toEqual([false, true])
    const line: CanvasElement = {
      id: 'l',
      kind: 'line',
      points: [
        { x: 0, y: 0 },
        { x: 9, y: 9 },
      ],
    }
    const hidden = m.toggleHidden({ elements: [line], connectors: [] }, ['l'])
    expect(hidden.elements[0].hidden).toBe(true)
    expect(m.pick(hidden.elements, { x: 5, y: 5 }, 1)).toBeNull()
    expect(
      m.marqueePick([shape('h', 0, 0, 10, 10, { hidden: true }), shape('v', 0, 0, 10, 10)], { x: 0, y: 0, w: 5, h: 5 }),
    ).toEqual(['v'])
  })

  it.each([
    ['left', 'x', [0, 0, 0]],
    ['right', 'x', [440, 480, 500]],
    ['center', 'x', [220, 240, 250]],
    ['top', 'y', [0, 0, 0]],
    ['bottom', 'y', [90, 120, 100]],
    ['middle', 'y', [45, 60, 50]],
  ] as const)('align %s', (mode, axis, expected) => {
    expect(m.align(scene, ['a', 'b', 'c'], mode).elements.map((e) => e[axis])).toEqual(expected)
  })

  it('distribute keeps the outermost and spaces the others equally', () => {
    // span 0..540, widths 100 + 60 + 40 = 200: gaps of 170
    const out = m.distribute({ elements: [row[2], row[0], row[1]], connectors: [] }, ['a', 'b', 'c'], 'x')
    expect(Object.fromEntries(out.elements.map((e) => [e.id, e.x]))).toEqual({ a: 0, b: 270, c: 500 })
    expect(m.distribute(scene, ['a', 'b'], 'x')).toBe(scene)
  })

  it('a stroke aligns and distributes by its points', () => {
    const s = stroke('s', [
      [300, 300],
      [320, 310],
    ])
    const out = m.align({ elements: [row[0], s], connectors: [] }, ['a', 's'], 'left')
    expect(out.elements[1].points).toEqual([
      { x: 0, y: 300 },
      { x: 20, y: 310 },
    ])
  })

  const five = ['a', 'b', 'c', 'd', 'e'].map((id) => shape(id, 0, 0))
  it.each([
    ['front', ['b', 'd'], 'acebd'],
    ['back', ['b', 'd'], 'bdace'],
    ['forward', ['b', 'd'], 'acbed'],
    ['forward', ['d', 'e'], 'abcde'],
    ['forward', ['c', 'd'], 'abecd'],
    ['backward', ['b', 'd'], 'badce'],
    ['backward', ['a', 'b'], 'abcde'],
  ] as const)('%s with %j selected', (op, sel, order) => {
    expect(idsOf(m.reorder(five, [...sel], op)).join('')).toBe(order)
  })
})

describe('history', () => {
  const state = (n: number): m.Scene => ({ elements: [shape(`s${n}`, n, 0)], connectors: [] })

  it('after 81 changes only the 80 latest earlier states can be undone', () => {
    let h = m.emptyHistory()
    for (let i = 0; i <= 80; i++) h = m.record(h, state(i))
    let current = state(81)
    const seen: string[] = []
    for (;;) {
      const r = m.undo(h, current)
      if (!r) break
      h = r.history
      current = r.scene
      seen.push(current.elements[0].id)
    }
    expect(seen).toHaveLength(80)
    expect(seen[seen.length - 1]).toBe('s1')
  })

  it('undo and redo swap whole states; a new change drops the redo list', () => {
    let h = m.record(m.emptyHistory(), state(0))
    const u = m.undo(h, state(1))!
    expect(u.scene).toEqual(state(0))
    const r = m.redo(u.history, u.scene)!
    expect(r.scene).toEqual(state(1))
    h = m.record(u.history, state(0))
    expect(m.redo(h, state(2))).toBeNull()
  })
})
