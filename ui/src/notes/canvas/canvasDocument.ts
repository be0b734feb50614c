// Canvas documents (".canvas" files of the notes folder) are JSON; a new one starts empty.

export interface CanvasDocument {
  version: 2
  elements: unknown[]
  connectors: unknown[]
  view: { x: number; y: number; scale: number }
}

export function emptyCanvas(): CanvasDocument {
  return { version: 2, elements: [], connectors: [], view: { x: 0, y: 0, scale: 1 } }
}
