import { describe, expect, it } from 'vitest'
import {
  connectorGeometry,
  emptyCanvas,
  insertTemplate,
  normaliseCanvas,
  parseCanvas,
  readAfterWrite,
  readCanvas,
  serializeCanvas,
  shapeOutline,
  shapeKinds,
  starPoints,
  type CanvasDocument,
  type CanvasElement,
  type Connector,
} from './canvasDocument'

const ids = () => {
  let n = 0
  return () => `id${++n}`
}

describe('parseCanvas', () => {
  it.each([
    ['{}', emptyCanvas()],
    ['', emptyCanvas()],
    ['not json', emptyCanvas()],
    ['{"elements": 5, "view": [1]}', emptyCanvas()],
    [
      '{"version": 1, "elements": [{"id": "a", "kind": "box", "x": 1}]}',
      { ...emptyCanvas(), elements: [{ id: 'a', kind: 'shape', shapeKind: 'rect', x: 1 }] },
    ],
    [
      '{"elements": [{"id": "e", "kind": "ellipse", "w": 3}, {"id": "f", "kind": "ellipse", "shapeKind": "star"}]}',
      {
        ...emptyCanvas(),
        elements: [
          { id: 'e', kind: 'shape', shapeKind: 'ellipse', w: 3 },
          { id: 'f', kind: 'ellipse', shapeKind: 'star' },
        ],
      },
    ],
    [
      '{"elements": [{"id": "s", "kind": "stroke", "points": []}, {"id": "t", "kind": "stroke", "toolStyle": "brush"}, 7]}',
      {
        ...emptyCanvas(),
        elements: [
          { id: 's', kind: 'stroke', points: [], toolStyle: 'pen' },
          { id: 't', kind: 'stroke', toolStyle: 'brush' },
          7,
        ],
      },
    ],
    [
      '{"connectors": [{"id": "c", "from": "a", "to": "b", "color": "#3b82f6"}, {"id": "d", "from": "a", "to": "b", "routing": "elbow", "width": 4}], "view": {"x": 5, "y": 6, "scale": 2}}',
      {
        version: 2,
        elements: [],
        connectors: [
          { id: 'c', from: 'a', to: 'b', color: '#3b82f6', arrow: 'end', routing: 'straight', dashed: false, width: 2 },
          { id: 'd', from: 'a', to: 'b', arrow: 'end', routing: 'elbow', dashed: false, width: 4 },
        ],
        view: { x: 5, y: 6, scale: 2 },
      },
    ],
  ])('%s', (text, doc) => expect(parseCanvas(text)).toEqual(doc))
})

describe('readCanvas', () => {
  it.each([['{"elements": ['], ['garbage'], ['[]'], ['"text"'], ['42'], ['null']])(
    '%s is an error, not an empty board',
    (text) => {
      const read = readCanvas(text)
      expect('error' in read && read.error.length > 0).toBe(true)
    },
  )

  it.each([[''], ['  \n'], ['{}']])('%j reads as the empty document', (text) => {
    expect(readCanvas(text)).toEqual({ doc: emptyCanvas() })
  })
})

// The corners of a path outline, as numbers.
const corners = (d: string) =>
  [...d.matchAll(/(-?[\d.]+),(-?[\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])] as [number, number])
const span = (pts: [number, number][]) => {
  const xs = pts.map((p) => p[0])
  const ys = pts.map((p) => p[1])
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)].map((v) => Math.round(v * 100) / 100)
}

describe('shapeOutline', () => {
  it.each([
    ['rect', { type: 'rect', rx: 0 }],
    ['rect-rounded', { type: 'rect', rx: 10 }],
    ['ellipse', { type: 'ellipse' }],
    ['triangle', 'M100,0 L200,100 L0,100 Z'],
    ['diamond', 'M100,0 L200,50 L100,100 L0,50 Z'],
    ['parallelogram', 'M50,0 L200,0 L150,100 L0,100 Z'],
    ['callout', 'M0,0 L200,0 L200,82 L120,82 L100,100 L80,82 L0,82 Z'],
    ['cylinder', 'M0,16 A100,16 0 0 1 200,16 L200,84 A100,16 0 0 1 0,84 Z'],
    ['no-such-kind', { type: 'rect', rx: 0 }],
  ])('%s in 200 × 100', (kind, outline) => {
    const o = shapeOutline(kind, 200, 100)
    expect(typeof outline === 'string' ? o.type === 'path' && o.d : o).toEqual(outline)
  })

  it.each([
    // kind, first corner, the span of all corners
    ['pentagon', [100, 0], [4.89, 0, 195.11, 90.45]],
    ['hexagon', [150, 6.7], [0, 6.7, 200, 93.3]],
    ['star', [100, 0], [0, 0, 200, 100]],
  ])('%s starts at %j and spans %j', (kind, first, extent) => {
    const o = shapeOutline(kind, 200, 100)
    const pts = o.type === 'path' ? corners(o.d) : []
    expect(pts[0].map((v) => Math.round(v * 10) / 10)).toEqual(first)
    expect(span(pts)).toEqual(extent)
  })

  it('a star in 200 × 100 spans the whole box, its first point at the top middle', () => {
    const pts = starPoints(200, 100)
    expect(span(pts)).toEqual([0, 0, 200, 100])
    expect(pts[0].map((v) => Math.round(v * 100) / 100)).toEqual([100, 0])
  })

  it('the cloud and the speech bubble stay inside their box apart from the cloud bulges', () => {
    for (const kind of ['cloud', 'speech']) {
      const o = shapeOutline(kind, 200, 100)
      const [x0, y0, x1, y1] = span(o.type === 'path' ? corners(o.d) : [])
      expect(x0).toBeGreaterThanOrEqual(-4)
      expect(y0).toBeGreaterThanOrEqual(0)
      expect(x1).toBeLessThanOrEqual(208)
      expect(y1).toBeLessThanOrEqual(100)
    }
  })

  it('every kind has an outline for a box of size 0', () => {
    for (const { id } of shapeKinds) expect(JSON.stringify(shapeOutline(id, 0, 0))).not.toMatch(/NaN|Infinity/)
  })
})

describe('connectors', () => {
  const a: CanvasElement = { id: 'a', kind: 'shape', x: 0, y: 0, w: 100, h: 50 }
  const b: CanvasElement = { id: 'b', kind: 'shape', x: 300, y: 200, w: 100, h: 50 }
  const right: CanvasElement = { id: 'r', kind: 'shape', x: 300, y: 0, w: 100, h: 50 }
  const stroke: CanvasElement = {
    id: 's',
    kind: 'stroke',
    points: [
      { x: 300, y: 0 },
      { x: 400, y: 50 },
    ],
  }
  const conn = (to: string, extra: Partial<Connector> = {}): Connector => ({
    id: 'c',
    from: 'a',
    to,
    color: '#3b82f6',
    width: 2,
    arrow: 'end',
    routing: 'straight',
    dashed: false,
    ...extra,
  })

  it.each([
    [
      'side by side: the right edge to the left edge',
      [a, right],
      conn('r'),
      [
        { x: 100, y: 25 },
        { x: 300, y: 25 },
      ],
    ],
    [
      'a stroke counts as the box of its points',
      [a, stroke],
      conn('s'),
      [
        { x: 100, y: 25 },
        { x: 300, y: 25 },
      ],
    ],
    [
      'diagonal: where the centre line leaves each box',
      [a, b],
      conn('b'),
      [
        { x: 50 + 25 * (300 / 200), y: 50 },
        { x: 350 - 25 * (300 / 200), y: 200 },
      ],
    ],
    [
      'elbow: horizontal to the middle, vertical, horizontal',
      [a, b],
      conn('b', { routing: 'elbow' }),
      [
        { x: 87.5, y: 50 },
        { x: 200, y: 50 },
        { x: 200, y: 200 },
        { x: 312.5, y: 200 },
      ],
    ],
  ])('%s', (_, els, c, points) => expect(connectorGeometry(c, els)?.points).toEqual(points))

  it.each([
    ['its target is gone', [a], conn('b')],
    ['its source is hidden', [{ ...a, hidden: true }, b], conn('b')],
    ['its target is hidden', [a, { ...b, hidden: true }], conn('b')],
  ])('is not drawn when %s', (_, els, c) => expect(connectorGeometry(c, els)).toBeNull())

  it.each([
    ['#8b5cf6', '#8b5cf6'],
    ['#123456', '#e0552b'],
  ])('heads of a %s connector are %s', (color, head) => {
    expect(connectorGeometry(conn('b', { color }), [a, b])?.headColor).toBe(head)
  })
})

describe('insertTemplate', () => {
  it.each([
    ['kanban', 6, 0, []],
    ['flowchart', 6, 6, ['elbow']],
    ['mindmap', 5, 4, ['straight']],
    ['system-design', 6, 6, ['elbow', 'straight']],
    ['network', 5, 4, ['straight']],
    ['roadmap', 5, 0, []],
    ['timeline', 6, 0, []],
    ['no-such-template', 0, 0, []],
  ])('%s: %i shapes, %i connectors', (id, shapes, links, routings) => {
    const t = insertTemplate(id, ids(), { x: 0, y: 0 })
    expect(t.elements).toHaveLength(shapes)
    expect(t.connectors).toHaveLength(links)
    expect([...new Set(t.connectors.map((c) => c.routing))].sort()).toEqual(routings)
    const known = new Set(t.elements.map((e) => e.id))
    for (const c of t.connectors) expect(known.has(c.from) && known.has(c.to)).toBe(true)
  })

  it('places the flowchart at the point, each shape filled with its colour at alpha 22 and nothing else', () => {
    const t = insertTemplate('flowchart', ids(), { x: 1000, y: -50 })
    expect(t.elements[0]).toEqual({
      id: 'id1',
      kind: 'shape',
      shapeKind: 'rect-rounded',
      text: 'Start',
      x: 1260,
      y: -50,
      w: 140,
      h: 56,
      color: '#10b981',
      fill: '#10b98122',
    })
    expect(t.connectors[0]).toMatchObject({ from: 'id1', to: 'id2', color: '#64748b', arrow: 'end' })
  })

  it.each([
    ['mindmap', 1, 'Topic A', 490, 150],
    ['mindmap', 2, 'Topic B', 230, 330],
    ['network', 4, 'Printer', 200, -28],
  ])('%s puts shape %i (%s) on its circle at (%d, %d)', (id, i, text, x, y) => {
    const el = insertTemplate(id, ids(), { x: 0, y: 0 }).elements[i]
    expect([el.text, Math.round(el.x!), Math.round(el.y!)]).toEqual([text, x, y])
  })
})

describe('reading after the editor wrote', () => {
  const doc = parseCanvas('{"elements": [{"id": "a", "kind": "shape", "x": 0, "y": 0, "w": 10, "h": 10}]}')
  const own = { text: serializeCanvas(doc), doc }
  it.each<[string, string, typeof own | null, 'own' | 'read']>([
    ['its own text comes back', own.text, own, 'own'],
    ['its own text comes back as an equal copy', own.text.split('').join(''), own, 'own'],
    ['another text comes back (a change from outside)', own.text.replace('"x": 0', '"x": 5'), own, 'read'],
    ['nothing written yet', own.text, null, 'read'],
  ])('%s', (_, text, written, expected) => {
    const got = readAfterWrite(text, written)
    if (!('doc' in got)) throw new Error('unreadable')
    if (expected === 'own') expect(got.doc).toBe(doc)
    else {
      expect(got.doc).not.toBe(doc)
      expect(got.doc).toEqual(parseCanvas(text))
    }
  })

  it.each<[string, CanvasDocument, 'all' | 'elements' | 'connectors']>([
    ['a document as read', doc, 'all'],
    ['an old "box" the editor still holds', { ...doc, elements: [{ id: 'b', kind: 'box' } as never] }, 'connectors'],
    [
      'a connector without its defaults',
      { ...doc, connectors: [{ id: 'k', from: 'a', to: 'a', color: '#3b82f6' } as never] },
      'elements',
    ],
  ])('normalising %s reads as its text would and keeps what the rules leave alone', (_, d, kept) => {
    const n = normaliseCanvas(d)
    expect(n).toEqual(parseCanvas(serializeCanvas(d)))
    expect(n === d).toBe(kept === 'all')
    if (kept !== 'all') expect(n[kept]).toBe(d[kept])
  })
})
