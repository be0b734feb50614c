// A small board and editor state for the tests of the action table and the pointer machine.

import { initialUi, type ActionEnv, type CanvasState } from './canvasActions'
import type { CanvasElement, Connector } from './canvasDocument'
import * as m from './canvasModel'

export const shape = (id: string, x: number, y: number, extra: Partial<CanvasElement> = {}): CanvasElement => ({
  id,
  kind: 'shape',
  shapeKind: 'rect',
  x,
  y,
  w: 100,
  h: 50,
  ...extra,
})

export const link = (id: string, from: string, to: string): Connector => ({
  id,
  from,
  to,
  color: '#3b82f6',
  width: 2,
  arrow: 'end',
  routing: 'straight',
  dashed: false,
})

/** Two shapes side by side, a locked one below, joined by one connector. */
export const board = (): m.Scene => ({
  elements: [shape('a', 0, 0), shape('b', 200, 0), shape('locked', 0, 200, { locked: true })],
  connectors: [link('k', 'a', 'b')],
})

export function stateOf(patch: Partial<CanvasState> = {}): CanvasState {
  return {
    ...initialUi(),
    scene: board(),
    history: m.emptyHistory(),
    view: { x: 0, y: 0, scale: 1 },
    space: false,
    ...patch,
  }
}

/** Ids n1, n2, … in order. */
export function idMaker() {
  let n = 0
  return () => `n${++n}`
}

export const env = (): ActionEnv => ({ size: { w: 800, h: 600 }, makeId: idMaker() })
