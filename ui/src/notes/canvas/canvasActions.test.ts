import { describe, expect, it } from 'vitest'
import { parseChord } from '@/core/shortcuts'
import {
  canvasAction,
  canvasActions,
  canvasShortcuts,
  labelOf,
  performAction,
  withAny,
  type CanvasState,
} from './canvasActions'
import { insertTemplate } from './canvasDocument'
import * as m from './canvasModel'
import { board, env, idMaker, link, shape, stateOf } from './canvasTestState'

const run = (name: string, s: CanvasState) => performAction(canvasAction(name), s, env())
const ids = (els: { id: string }[]) => els.map((e) => e.id)

describe('the action table', () => {
  it('gives no chord to two actions, and every chord reads', () => {
    const owner = new Map<string, string>()
    for (const { action, keys } of canvasShortcuts()) {
      for (const chord of keys) {
        expect(() => parseChord(chord)).not.toThrow()
        const c = parseChord(chord)
        const id = JSON.stringify(c)
        expect([chord, owner.get(id)]).toEqual([chord, undefined])
        owner.set(id, action)
      }
    }
    expect(new Set(canvasActions.map((a) => a.name)).size).toBe(canvasActions.length)
  })

  it.each([
    ['a tool letter with or without Shift', withAny('v', 'Shift'), ['v', 'Shift-v']],
    [
      'a key whatever is held',
      withAny('Delete', 'Shift', 'Alt', 'Mod'),
      [
        'Delete',
        'Shift-Delete',
        'Alt-Delete',
        'Alt-Shift-Delete',
        'Mod-Delete',
        'Mod-Shift-Delete',
        'Mod-Alt-Delete',
        'Mod-Alt-Shift-Delete',
      ],
    ],
  ])('withAny: %s', (_, got, want) => expect(new Set(got)).toEqual(new Set(want)))
})

describe('actions on the selection', () => {
  it.each([
    [
      'duplicate: copies the selection with new ids and selects them',
      'duplicate',
      { selected: ['a'] },
      ['a', 'b', 'locked', 'n1'],
      ['n1'],
    ],
    ['delete: the selected elements go, with their connectors', 'delete', { selected: ['a'] }, ['b', 'locked'], []],
    [
      'paste: the clipboard lands as copies, selected',
      'paste',
      { clipboard: [shape('x', 5, 5)] },
      ['a', 'b', 'locked', 'n1'],
      ['n1'],
    ],
    ['hide: hides and drops the selection', 'hide', { selected: ['a', 'b'] }, ['a', 'b', 'locked'], []],
  ])('%s', (_, name, patch, elements, selected) => {
    const c = run(name, stateOf(patch))
    expect(ids(c.commit!.elements)).toEqual(elements)
    expect(c.ui?.selected).toEqual(selected)
  })

  it('delete with a connector selected removes only that connector', () => {
    const c = run('delete', stateOf({ selectedConnector: 'k', selected: [] }))
    expect(c.commit).toEqual({ elements: board().elements, connectors: [] })
    expect(c.ui).toEqual({ selectedConnector: null })
  })

  it.each([
    ['duplicate', { selected: [] }],
    ['delete', { selected: [] }],
    ['paste', { clipboard: [] }],
    ['group', { selected: ['a'] }],
    ['ungroup', { selected: [] }],
    ['undo', {}],
    ['redo', {}],
    ['finish-polyline', { polyline: null }],
    ['distribute:x', { selected: ['a', 'b'] }],
    ['crop:apply', { cropBox: null }],
  ])('%s does nothing when it does not apply', (name, patch) => {
    expect(canvasAction(name).enabled!(stateOf(patch))).toBe(false)
    expect(run(name, stateOf(patch))).toEqual({})
  })

  it('group and ungroup: the bar offers the one that applies; the key ungroups a single element', () => {
    const grouped = m.groupElements(board(), ['a', 'b'], 'g')
    const shownFor = (s: CanvasState) => ['group', 'ungroup'].filter((n) => canvasAction(n).shown!(s))
    expect(shownFor(stateOf({ selected: ['a', 'b'] }))).toEqual(['group'])
    expect(shownFor(stateOf({ scene: grouped, selected: ['a', 'b'] }))).toEqual(['ungroup'])
    expect(shownFor(stateOf({ scene: grouped, selected: ['a'] }))).toEqual([])
    const c = run('ungroup', stateOf({ scene: grouped, selected: ['a'] }))
    expect(c.commit!.elements.map((e) => e.groupId ?? null)).toEqual([null, 'g', null])
  })

  it.each([
    ['lock', { selected: ['a'] }, 'Lock'],
    ['lock', { selected: ['a', 'locked'] }, 'Unlock'],
    ['fill', { fillOn: true }, 'Filled shapes'],
    ['fill', { fillOn: false }, 'Outline only'],
  ])('%s is labelled by the state: %j', (name, patch, label) => {
    expect(labelOf(canvasAction(name), stateOf(patch))).toBe(label)
  })

  it('a connector action changes the selected connector only', () => {
    const scene = { ...board(), connectors: [link('k', 'a', 'b'), link('j', 'b', 'a')] }
    const s = stateOf({ scene, selectedConnector: 'j' })
    expect(canvasAction('routing:elbow').pressed!(s)).toBe(false)
    expect(run('routing:elbow', s).commit!.connectors.map((c) => c.routing)).toEqual(['straight', 'elbow'])
    expect(run('dashed', s).commit!.connectors.map((c) => c.dashed)).toEqual([false, true])
    expect(canvasAction('dashed').shown!(stateOf())).toBe(false)
  })
})

describe('history', () => {
  it('undo restores the scene before, clears the selection, and redo comes back', () => {
    const before = board()
    const after = m.removeElements(before, ['a'])
    const s = stateOf({ scene: after, history: m.record(m.emptyHistory(), before), selected: ['b'] })
    const undone = run('undo', s)
    expect(undone.restore!.scene).toEqual(before)
    expect(undone.ui).toEqual({ selected: [] })
    expect(undone.commit).toBeUndefined()
    const redone = run('redo', stateOf({ scene: before, history: undone.restore!.history }))
    expect(redone.restore!.scene).toEqual(after)
  })
})

describe('tools, menus and what is under way', () => {
  it('picking a tool drops a polyline, a half-made connector and an open menu', () => {
    const s = stateOf({ polyline: [{ x: 0, y: 0 }], pending: 'a', menu: 'shapes', tool: 'polyline' })
    expect(run('tool:pen', s).ui).toEqual({ tool: 'pen', polyline: null, pending: null, menu: null })
    expect(run('shape:diamond', s).ui).toMatchObject({ tool: 'shape', shapeKind: 'diamond', menu: null })
  })

  it('Escape drops the selection, the crop, the menu and whatever is half made, and picks Select', () => {
    const s = stateOf({
      tool: 'connect',
      selected: ['a'],
      selectedConnector: 'k',
      pending: 'a',
      cropBox: { id: 'a', box: { x: 0, y: 0, w: 1, h: 1 } },
      menu: 'align',
      clipboard: [shape('x', 0, 0)],
    })
    const c = run('escape', s)
    expect({ ...s, ...c.ui }).toEqual({ ...stateOf(), tool: 'select', clipboard: s.clipboard })
  })

  it.each([
    ['one point keeps nothing', [{ x: 0, y: 0 }], 0],
    [
      'two points keep a line',
      [
        { x: 0, y: 0 },
        { x: 40, y: 0 },
      ],
      1,
    ],
  ])('Enter on a polyline: %s', (_, polyline, added) => {
    const c = run('finish-polyline', stateOf({ polyline, color: '#10b981' }))
    expect(c.ui).toEqual({ polyline: null })
    expect((c.commit?.elements.length ?? 3) - 3).toBe(added)
    if (added) expect(c.commit!.elements[3]).toMatchObject({ kind: 'line', color: '#10b981', points: polyline })
  })

  it('a menu button opens its menu and closes it again', () => {
    expect(run('menu:templates', stateOf()).ui).toEqual({ menu: 'templates' })
    expect(run('menu:templates', stateOf({ menu: 'templates' })).ui).toEqual({ menu: null })
    expect(run('menu:templates', stateOf({ menu: 'shapes' })).ui).toEqual({ menu: 'templates' })
  })

  it('a template lands at the centre of the view and is selected', () => {
    const s = stateOf({ scene: { elements: [], connectors: [] }, view: { x: -100, y: 0, scale: 2 } })
    const c = run('template:flowchart', s)
    const placed = c.commit!.elements
    expect(c.ui).toEqual({ menu: null, selected: ids(placed) })
    // the view's centre: surface (400, 300) is world ((400 + 100) / 2, 300 / 2)
    expect(c.commit).toEqual(insertTemplate('flowchart', idMaker(), { x: 250, y: 150 }))
  })
})

describe('view', () => {
  it.each([
    ['zoom-in', { x: 0, y: 0, scale: 1 }, { scale: 1.2, x: -80, y: -60 }],
    ['zoom-out', { x: 0, y: 0, scale: 1 }, { scale: 1 / 1.2 }],
  ])('%s zooms about the centre of the board', (name, view, want) => {
    expect(run(name, stateOf({ view })).view).toMatchObject(
      Object.fromEntries(Object.entries(want).map(([k, v]) => [k, expect.closeTo(v, 6)])),
    )
  })

  it('fit leaves hidden elements out', () => {
    const scene = { elements: [shape('a', 0, 0), shape('far', 5000, 5000, { hidden: true })], connectors: [] }
    expect(run('fit', stateOf({ scene })).view).toEqual(m.fitView([shape('a', 0, 0)], 800, 600))
  })
})

describe('crop', () => {
  const image = { id: 'img', kind: 'image' as const, x: 0, y: 0, w: 200, h: 100 }
  it('apply stores the box as the image crop and closes it', () => {
    const s = stateOf({
      scene: { elements: [image], connectors: [] },
      cropBox: { id: 'img', box: { x: 50, y: 0, w: 100, h: 50 } },
    })
    const c = run('crop:apply', s)
    expect(c.commit!.elements[0].crop).toEqual({ x: 0.25, y: 0, w: 0.5, h: 0.5 })
    expect(c.ui).toEqual({ cropBox: null })
  })

  it('apply for an image that has gone only closes the box', () => {
    const c = run('crop:apply', stateOf({ cropBox: { id: 'gone', box: { x: 0, y: 0, w: 1, h: 1 } } }))
    expect(c).toEqual({ ui: { cropBox: null } })
  })
})
