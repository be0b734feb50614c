// What the note's preview marks with: the drawing tool and its stroke, the highlight colour, the
// drawing picked, whether text is selected or the short-note field is open, and the zoom. One value
// per page, changed through the transitions below.

import { useState } from 'react'
import { createStore, useStore } from '@/core/store'
import { annotationColors, type AnnotationColor } from './annotationEngine'
import { drawingColors, type DrawingTool } from './drawingGeometry'

export interface MarkupTools {
  tool: DrawingTool | null
  drawColor: string
  drawWidth: number
  markColor: AnnotationColor
  selectedDrawing: string | null
  hasSelection: boolean
  noteFieldOpen: boolean
  zoom: number
}

export const FIRST_MARKUP: MarkupTools = {
  tool: null,
  drawColor: drawingColors[0].value,
  drawWidth: 3,
  markColor: annotationColors[0],
  selectedDrawing: null,
  hasSelection: false,
  noteFieldOpen: false,
  zoom: 1,
}

const ZOOM_MIN = 0.6
const ZOOM_MAX = 2

/** The state with `patch` laid over it; the same state when the patch changes nothing. */
export function patched(state: MarkupTools, patch: Partial<MarkupTools>): MarkupTools {
  const keys = Object.keys(patch) as (keyof MarkupTools)[]
  return keys.every((k) => Object.is(state[k], patch[k])) ? state : { ...state, ...patch }
}

/** Putting the tools away also lets go of the drawing picked. */
export const toolPicked = (state: MarkupTools, tool: DrawingTool | null): MarkupTools =>
  patched(state, tool ? { tool } : { tool, selectedDrawing: null })

/** Another document: no tool, nothing picked. */
export const documentSwitched = (state: MarkupTools): MarkupTools =>
  patched(state, { tool: null, selectedDrawing: null })

/** A tenth more or less, within 60 % and 200 %. */
export function zoomed(state: MarkupTools, direction: 1 | -1): MarkupTools {
  const zoom = Math.round((state.zoom + direction * 0.1) * 10) / 10
  return patched(state, { zoom: Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom)) })
}

export interface MarkupToolsStore {
  tools: MarkupTools
  update: (transition: (state: MarkupTools) => MarkupTools) => void
  set: (patch: Partial<MarkupTools>) => void
}

/** The page's markup tools. */
export function useMarkupTools(): MarkupToolsStore {
  const [store] = useState(() => createStore(FIRST_MARKUP, { label: 'NotesPage' }))
  const tools = useStore(store)
  const [actions] = useState(() => ({
    update: (transition: (state: MarkupTools) => MarkupTools) => store.update(transition),
    set: (patch: Partial<MarkupTools>) => store.update((s) => patched(s, patch)),
  }))
  return { tools, ...actions }
}
