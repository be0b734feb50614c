// The side file of a note ("<note>.quarn.json"): its annotations and drawings as one JSON object.

import type { Annotation } from './annotationEngine'

export type DrawingKind = 'pen' | 'highlighter' | 'rect' | 'ellipse' | 'line' | 'arrow' | 'text' | 'sticky'

export interface Point {
  x: number
  y: number
}

/** x positions are fractions of the rendered note's width, y positions CSS pixels at zoom 1. */
export interface Drawing {
  id: string
  kind: DrawingKind
  color: string
  createdAt: number
  points?: Point[]
  width?: number
  x?: number
  y?: number
  x2?: number
  y2?: number
  w?: number
  h?: number
  text?: string
}

export interface SideFile {
  annotations: Annotation[]
  drawings: Drawing[]
}

export const EMPTY_SIDE_FILE: SideFile = { annotations: [], drawings: [] }

function legacyId(): string {
  return `legacy-${Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('')}`
}

/**
 * Reads a side file's text. No file, and JSON that is not an object, read as an empty file; a
 * text that does not parse throws, so that the caller leaves the file alone.
 */
export function parseSideFile(text: string | null): SideFile {
  if (text === null || text.trim() === '') return { annotations: [], drawings: [] }
  const value: unknown = JSON.parse(text)
  if (!value || typeof value !== 'object' || Array.isArray(value)) return { annotations: [], drawings: [] }
  const raw = value as { annotations?: unknown; drawings?: unknown }
  const annotations = (Array.isArray(raw.annotations) ? raw.annotations : [])
    .filter((a): a is Annotation => !!a && typeof a === 'object')
    .map((a) => (a.id ? a : { ...a, id: legacyId() }))
  const drawings = (Array.isArray(raw.drawings) ? raw.drawings : []).filter(
    (d): d is Drawing => !!d && typeof d === 'object',
  )
  return { annotations, drawings }
}

export function serializeSideFile(file: SideFile): string {
  return JSON.stringify({ version: 1, annotations: file.annotations, drawings: file.drawings })
}

let drawingCounter = 0

export function newDrawingId(): string {
  drawingCounter += 1
  return `d${Date.now().toString(36)}-${drawingCounter}-${Math.random().toString(36).slice(2, 7)}`
}

/** The fields every new drawing starts with. */
export function drawingBase(color: string): Pick<Drawing, 'id' | 'color' | 'createdAt'> {
  return { id: newDrawingId(), color, createdAt: Date.now() }
}
