// What the canvas editor can be told to do, one record per action: its name, the label its button
// shows, the keys that run it, when it applies and what it changes. The toolbar draws its buttons
// from these records and the keyboard's shortcuts are made from the same ones, so a key and its
// button cannot drift apart. Every `perform` is pure: it answers the change, the editor applies it.

import type { Shortcut } from '@/core/shortcuts'
import { drawingColors } from '../drawingGeometry'
import {
  boxOf,
  insertTemplate,
  shapeKinds,
  templates,
  type Box,
  type CanvasElement,
  type CanvasView,
  type IdMaker,
  type Point,
  type ShapeKind,
  type ToolStyle,
} from './canvasDocument'
import * as m from './canvasModel'

export type CanvasTool =
  | 'select'
  | 'pan'
  | 'eraser'
  | ToolStyle
  | 'line'
  | 'polyline'
  | 'arrow'
  | 'double-arrow'
  | 'dashed-line'
  | 'curve'
  | 'shape'
  | 'text'
  | 'sticky'
  | 'connect'

export type CanvasMenu = 'shapes' | 'align' | 'templates'

/** The editor's own state beside the document: tools, selection and what is under way. */
export interface CanvasUi {
  tool: CanvasTool
  shapeKind: ShapeKind
  color: string
  fillOn: boolean
  selected: string[]
  selectedConnector: string | null
  /** The first shape of a connector being made. */
  pending: string | null
  /** The points of a polyline being clicked. */
  polyline: Point[] | null
  cropBox: { id: string; box: Box } | null
  menu: CanvasMenu | null
  gridOn: boolean
  snapGrid: boolean
  snapObjects: boolean
  clipboard: CanvasElement[]
}

export const initialUi = (): CanvasUi => ({
  tool: 'select',
  shapeKind: 'rect',
  color: drawingColors[0].value,
  fillOn: true,
  selected: [],
  selectedConnector: null,
  pending: null,
  polyline: null,
  cropBox: null,
  menu: null,
  gridOn: true,
  snapGrid: false,
  snapObjects: true,
  clipboard: [],
})

/** Everything an action or a pointer gesture reads. */
export interface CanvasState extends CanvasUi {
  scene: m.Scene
  history: m.History
  view: CanvasView
  /** Space is held: a press pans. */
  space: boolean
}

/** What an action or a gesture changes; the editor applies it. */
export interface CanvasChange {
  ui?: Partial<CanvasUi>
  /** The scene to store as one step of the history, */
  commit?: m.Scene
  /** taken from this scene (the one at hand when absent). */
  before?: m.Scene
  /** Undo and redo: the scene to store, with the history that goes with it. */
  restore?: { scene: m.Scene; history: m.History }
  view?: CanvasView
  /** What only the page can do: ask for image files. */
  request?: 'image-file'
}

/** What a `perform` may use of the page around the editor. */
export interface ActionEnv {
  /** The board's size on screen. */
  size: { w: number; h: number }
  makeId: IdMaker
}

export interface CanvasAction {
  name: string
  /** The button's title and accessible name. */
  label: string | ((s: CanvasState) => string)
  shortcut?: { keys: readonly string[]; preventDefault?: boolean; stop?: 'propagation' }
  /** Whether the toolbar shows it at all. */
  shown?: (s: CanvasState) => boolean
  /** Whether it can run now: its button is disabled otherwise, and its key does nothing. */
  enabled?: (s: CanvasState) => boolean
  pressed?: (s: CanvasState) => boolean
  perform: (s: CanvasState, env: ActionEnv) => CanvasChange
}

/** A chord and its forms with any of `loose` held too, which the key ignores. */
export function withAny(chord: string, ...loose: ('Shift' | 'Alt' | 'Mod')[]): string[] {
  let out = [chord]
  for (const mod of loose) out = [...out, ...out.map((c) => `${mod}-${c}`)]
  return out
}

// --- the selection -----------------------------------------------------------------------------

export function selectionOf(s: CanvasState) {
  const els = s.scene.elements.filter((e) => s.selected.includes(e.id))
  return {
    els,
    anyLocked: els.some((e) => e.locked),
    grouped: els.length >= 2 && els.every((e) => e.groupId && e.groupId === els[0].groupId),
    images: els.filter((e) => e.kind === 'image'),
  }
}

export const selectedConnectorOf = (s: CanvasState) =>
  s.selectedConnector ? (s.scene.connectors.find((c) => c.id === s.selectedConnector) ?? null) : null

const some = (s: CanvasState) => s.selected.length > 0
const several = (s: CanvasState) => s.selected.length >= 2

/** The crop box a crop starts from: the middle 80 % of the image. */
export function initialCrop(el: CanvasElement): { id: string; box: Box } {
  const b = boxOf(el)!
  return { id: el.id, box: { x: b.x + b.w * 0.1, y: b.y + b.h * 0.1, w: b.w * 0.8, h: b.h * 0.8 } }
}

const pickTool = (tool: CanvasTool): Partial<CanvasUi> => ({ tool, polyline: null, pending: null, menu: null })
const toggleMenu = (s: CanvasState, menu: CanvasMenu): CanvasChange => ({ ui: { menu: s.menu === menu ? null : menu } })
const centreOf = (view: CanvasView, size: ActionEnv['size']) => m.toWorld(view, { x: size.w / 2, y: size.h / 2 })
const zoom =
  (factor: number) =>
  (s: CanvasState, env: ActionEnv): CanvasChange => ({
    view: m.zoomAt(s.view, factor, { x: env.size.w / 2, y: env.size.h / 2 }),
  })

// --- the table ---------------------------------------------------------------------------------

const TOOLS: [CanvasTool, string, string?][] = [
  ['select', 'Select (V)', 'v'],
  ['pan', 'Pan (H, or hold Space)', 'h'],
  ['eraser', 'Eraser (E)', 'e'],
  ['pencil', 'Pencil (thin)', 'n'],
  ['pen', 'Pen', 'p'],
  ['brush', 'Brush (thick)', 'b'],
  ['highlighter', 'Highlighter', 'm'],
  ['line', 'Straight line', 'l'],
  ['polyline', 'Polyline (click each point, Enter/Esc to finish)'],
  ['arrow', 'Arrow', 'a'],
  ['double-arrow', 'Double arrow'],
  ['dashed-line', 'Dashed line'],
  ['curve', 'Curved line'],
  ['text', 'Text (T)', 't'],
  ['sticky', 'Sticky note (S)', 's'],
  ['connect', 'Connect two shapes (C)', 'c'],
]

const toolActions: CanvasAction[] = TOOLS.map(([tool, label, key]) => ({
  name: `tool:${tool}`,
  label,
  // a tool's letter works with Shift held as well
  shortcut: key ? { keys: withAny(key, 'Shift'), preventDefault: false } : undefined,
  pressed: (s) => s.tool === tool,
  perform: () => ({ ui: pickTool(tool) }),
}))

const shapeActions: CanvasAction[] = shapeKinds.map((k) => ({
  name: `shape:${k.id}`,
  label: k.label,
  pressed: (s) => s.tool === 'shape' && s.shapeKind === k.id,
  perform: () => ({ ui: { ...pickTool('shape'), shapeKind: k.id } }),
}))

const colorActions: CanvasAction[] = drawingColors.map((c) => ({
  name: `color:${c.id}`,
  label: c.label,
  pressed: (s) => s.color === c.value,
  perform: () => ({ ui: { color: c.value } }),
}))

const templateActions: CanvasAction[] = templates.map((t) => ({
  name: `template:${t.id}`,
  label: t.label,
  perform: (s, env) => {
    const made = insertTemplate(t.id, env.makeId, centreOf(s.view, env.size))
    if (made.elements.length === 0) return { ui: { menu: null } }
    return {
      ui: { menu: null, selected: made.elements.map((e) => e.id) },
      commit: {
        elements: [...s.scene.elements, ...made.elements],
        connectors: [...s.scene.connectors, ...made.connectors],
      },
    }
  },
}))

const ALIGN: [string, m.AlignMode][] = [
  ['Align left', 'left'],
  ['Align center', 'center'],
  ['Align right', 'right'],
  ['Align top', 'top'],
  ['Align middle', 'middle'],
  ['Align bottom', 'bottom'],
]
const alignActions: CanvasAction[] = [
  ...ALIGN.map(([label, mode]): CanvasAction => ({
    name: `align:${mode}`,
    label,
    perform: (s) => ({ ui: { menu: null }, commit: m.align(s.scene, s.selected, mode) }),
  })),
  ...(
    [
      ['Distribute horizontally', 'x'],
      ['Distribute vertically', 'y'],
    ] as const
  ).map(([label, axis]): CanvasAction => ({
    name: `distribute:${axis}`,
    label,
    enabled: (s) => s.selected.length >= 3,
    perform: (s) => ({ ui: { menu: null }, commit: m.distribute(s.scene, s.selected, axis) }),
  })),
]

/** A change to the selected connector. */
const connectorAction = (
  name: string,
  label: string,
  pressed: (c: NonNullable<ReturnType<typeof selectedConnectorOf>>) => boolean,
  patch: (c: NonNullable<ReturnType<typeof selectedConnectorOf>>) => object,
): CanvasAction => ({
  name,
  label,
  shown: (s) => selectedConnectorOf(s) !== null,
  enabled: (s) => selectedConnectorOf(s) !== null,
  pressed: (s) => {
    const c = selectedConnectorOf(s)
    return c !== null && pressed(c)
  },
  perform: (s) => ({
    commit: {
      ...s.scene,
      connectors: s.scene.connectors.map((c) => (c.id === s.selectedConnector ? { ...c, ...patch(c) } : c)),
    },
  }),
})

const connectorActions: CanvasAction[] = [
  ...(['straight', 'elbow'] as const).map((r) =>
    connectorAction(
      `routing:${r}`,
      r === 'straight' ? 'Straight' : 'Elbow',
      (c) => c.routing === r,
      () => ({ routing: r }),
    ),
  ),
  ...(
    [
      ['end', '→'],
      ['both', '↔'],
      ['none', '—'],
    ] as const
  ).map(([a, label]) =>
    connectorAction(
      `arrow:${a}`,
      label,
      (c) => c.arrow === a,
      () => ({ arrow: a }),
    ),
  ),
  connectorAction(
    'dashed',
    'Dashed',
    (c) => c.dashed,
    (c) => ({ dashed: !c.dashed }),
  ),
]

const flip = (key: 'flipX' | 'flipY') => (s: CanvasState) => ({
  commit: {
    ...s.scene,
    elements: s.scene.elements.map((e) =>
      s.selected.includes(e.id) && e.kind === 'image' ? { ...e, [key]: !e[key] } : e,
    ),
  },
})
const order =
  (op: m.OrderOp) =>
  (s: CanvasState): CanvasChange => ({ commit: { ...s.scene, elements: m.reorder(s.scene.elements, s.selected, op) } })

/** Undo or redo: the scene goes back without a step of its own, and the selection is dropped. */
const historyAction = (
  name: string,
  label: string,
  chord: string,
  go: typeof m.undo,
  can: (h: m.History) => boolean,
): CanvasAction => ({
  name,
  label,
  shortcut: { keys: withAny(chord, 'Alt'), stop: 'propagation' },
  enabled: (s) => can(s.history),
  perform: (s) => {
    const r = go(s.history, s.scene)
    return r ? { restore: r, ui: { selected: [] } } : {}
  },
})

const selectionActions: CanvasAction[] = [
  {
    name: 'duplicate',
    label: 'Duplicate (Ctrl+D)',
    shortcut: { keys: withAny('Mod-d', 'Shift', 'Alt') },
    shown: some,
    enabled: some,
    perform: (s, env) => {
      const r = m.duplicate(s.scene, s.selected, env.makeId)
      return { commit: r.scene, ui: { selected: r.selected } }
    },
  },
  {
    name: 'delete',
    label: 'Delete (Del)',
    shortcut: {
      keys: [...withAny('Delete', 'Shift', 'Alt', 'Mod'), ...withAny('Backspace', 'Shift', 'Alt', 'Mod')],
      preventDefault: false,
    },
    shown: some,
    enabled: (s) => s.selectedConnector !== null || some(s),
    perform: (s) =>
      s.selectedConnector
        ? {
            commit: { ...s.scene, connectors: s.scene.connectors.filter((c) => c.id !== s.selectedConnector) },
            ui: { selectedConnector: null },
          }
        : { commit: m.removeElements(s.scene, s.selected), ui: { selected: [] } },
  },
  {
    name: 'lock',
    label: (s) => (selectionOf(s).anyLocked ? 'Unlock' : 'Lock'),
    shown: some,
    perform: (s) => ({ commit: m.toggleLocked(s.scene, s.selected) }),
  },
  {
    name: 'hide',
    label: 'Hide',
    shown: some,
    perform: (s) => ({ commit: m.toggleHidden(s.scene, s.selected), ui: { selected: [] } }),
  },
  {
    name: 'ungroup',
    label: 'Ungroup (Ctrl+Shift+G)',
    shortcut: { keys: withAny('Shift-Mod-g', 'Alt') },
    shown: (s) => several(s) && selectionOf(s).grouped,
    enabled: some,
    perform: (s) => ({ commit: m.ungroupElements(s.scene, s.selected) }),
  },
  {
    name: 'group',
    label: 'Group (Ctrl+G)',
    shortcut: { keys: withAny('Mod-g', 'Alt') },
    shown: (s) => several(s) && !selectionOf(s).grouped,
    enabled: several,
    perform: (s, env) => ({ commit: m.groupElements(s.scene, s.selected, env.makeId()) }),
  },
  {
    name: 'flip-x',
    label: 'Flip horizontal',
    shown: (s) => some(s) && selectionOf(s).images.length > 0,
    perform: flip('flipX'),
  },
  {
    name: 'flip-y',
    label: 'Flip vertical',
    shown: (s) => some(s) && selectionOf(s).images.length > 0,
    perform: flip('flipY'),
  },
  {
    name: 'crop',
    label: 'Crop',
    shown: (s) => s.selected.length === 1 && selectionOf(s).images.length === 1,
    perform: (s) => ({ ui: { cropBox: initialCrop(selectionOf(s).images[0]) } }),
  },
  {
    name: 'menu:align',
    label: 'Align & distribute',
    shown: several,
    perform: (s) => toggleMenu(s, 'align'),
  },
  { name: 'front', label: 'Bring to front', shown: some, perform: order('front') },
  { name: 'forward', label: 'Bring forward', shown: some, perform: order('forward') },
  { name: 'backward', label: 'Send backward', shown: some, perform: order('backward') },
  { name: 'back', label: 'Send to back', shown: some, perform: order('back') },
  {
    name: 'copy',
    label: 'Copy',
    shortcut: { keys: withAny('Mod-c', 'Shift', 'Alt'), preventDefault: false },
    shown: () => false,
    perform: (s) => ({ ui: { clipboard: selectionOf(s).els } }),
  },
  {
    name: 'paste',
    label: 'Paste',
    // the page's paste event still comes, for images on the clipboard
    shortcut: { keys: withAny('Mod-v', 'Shift', 'Alt'), preventDefault: false },
    shown: () => false,
    enabled: (s) => s.clipboard.length > 0,
    perform: (s, env) => {
      const r = m.paste(s.scene, s.clipboard, env.makeId)
      return { commit: r.scene, ui: { selected: r.selected } }
    },
  },
]

export const canvasActions: readonly CanvasAction[] = [
  ...toolActions,
  ...shapeActions,
  {
    name: 'menu:shapes',
    label: 'Shapes',
    pressed: (s) => s.tool === 'shape',
    perform: (s) => toggleMenu(s, 'shapes'),
  },
  {
    name: 'fill',
    label: (s) => (s.fillOn ? 'Filled shapes' : 'Outline only'),
    perform: (s) => ({ ui: { fillOn: !s.fillOn } }),
  },
  ...connectorActions,
  ...colorActions,
  { name: 'image', label: 'Insert image', perform: () => ({ request: 'image-file' }) },
  historyAction('undo', 'Undo (Ctrl+Z)', 'Mod-z', m.undo, (h) => h.past.length > 0),
  historyAction('redo', 'Redo (Ctrl+Shift+Z)', 'Shift-Mod-z', m.redo, (h) => h.future.length > 0),
  ...selectionActions,
  ...alignActions,
  {
    name: 'grid',
    label: 'Toggle grid',
    pressed: (s) => s.gridOn,
    perform: (s) => ({ ui: { gridOn: !s.gridOn } }),
  },
  {
    name: 'snap-grid',
    label: 'Snap to grid',
    pressed: (s) => s.snapGrid,
    perform: (s) => ({ ui: { snapGrid: !s.snapGrid } }),
  },
  {
    name: 'snap-objects',
    label: 'Snap to objects',
    pressed: (s) => s.snapObjects,
    perform: (s) => ({ ui: { snapObjects: !s.snapObjects } }),
  },
  { name: 'menu:templates', label: 'Insert a starter template', perform: (s) => toggleMenu(s, 'templates') },
  ...templateActions,
  { name: 'zoom-out', label: 'Zoom out', perform: zoom(1 / m.BUTTON_FACTOR) },
  { name: 'zoom-in', label: 'Zoom in', perform: zoom(m.BUTTON_FACTOR) },
  {
    name: 'fit',
    label: 'Fit to content',
    perform: (s, env) => ({
      view: m.fitView(
        s.scene.elements.filter((e) => !e.hidden),
        env.size.w,
        env.size.h,
      ),
    }),
  },
  {
    name: 'crop:apply',
    label: 'Apply crop',
    enabled: (s) => s.cropBox !== null,
    perform: (s) => {
      const el = s.scene.elements.find((e) => e.id === s.cropBox!.id)
      if (!el) return { ui: { cropBox: null } }
      const crop = m.cropOf(boxOf(el)!, s.cropBox!.box, el.crop)
      return {
        ui: { cropBox: null },
        commit: { ...s.scene, elements: s.scene.elements.map((e) => (e.id === el.id ? { ...e, crop } : e)) },
      }
    },
  },
  { name: 'crop:cancel', label: 'Cancel', perform: () => ({ ui: { cropBox: null } }) },
  {
    name: 'finish-polyline',
    label: 'Finish the polyline',
    shortcut: { keys: withAny('Enter', 'Shift', 'Alt', 'Mod'), preventDefault: false },
    enabled: (s) => s.polyline !== null,
    perform: (s, env) => {
      const line = m.finishPolyline(s.polyline!, s.color, env.makeId)
      return {
        ui: { polyline: null },
        commit: line ? { ...s.scene, elements: [...s.scene.elements, line] } : undefined,
      }
    },
  },
  {
    name: 'escape',
    label: 'Drop the selection and what is under way',
    shortcut: { keys: withAny('Escape', 'Shift', 'Alt', 'Mod'), preventDefault: false },
    perform: () => {
      // as the editor starts, but for the colours, toggles and clipboard chosen since
      const { selected, selectedConnector, pending, polyline, cropBox, menu, tool } = initialUi()
      return { ui: { selected, selectedConnector, pending, polyline, cropBox, menu, tool } }
    },
  },
]

const byName = new Map(canvasActions.map((a) => [a.name, a]))

/** The action of that name; an unknown name is a programming error. */
export function canvasAction(name: string): CanvasAction {
  const a = byName.get(name)
  if (!a) throw new Error(`no canvas action "${name}"`)
  return a
}

export const labelOf = (a: CanvasAction, s: CanvasState) => (typeof a.label === 'string' ? a.label : a.label(s))

/** What running the action now changes; nothing when it does not apply. */
export function performAction(a: CanvasAction, s: CanvasState, env: ActionEnv): CanvasChange {
  if (a.enabled && !a.enabled(s)) return {}
  return a.perform(s, env)
}

/** The keyboard's shortcuts, one for each action that has keys, named by the action they run. */
export function canvasShortcuts(): (Omit<Shortcut, 'run'> & { action: string })[] {
  return canvasActions
    .filter((a) => a.shortcut)
    .map((a) => ({
      action: a.name,
      keys: a.shortcut!.keys,
      preventDefault: a.shortcut!.preventDefault,
      stop: a.shortcut!.stop,
    }))
}
