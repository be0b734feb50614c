// The notes page's keyboard: saving, the view modes, search, a new note, the annotation history and
// the drawing tools' letters. Keys that take Shift or Alt along (Ctrl+Shift+S saves as Ctrl+S does)
// are one record with every such chord.

import { useShortcuts, type Shortcut } from '@/core/shortcuts'
import { drawingTools, type DrawingTool } from './drawingGeometry'
import { chordsWith } from './keyChords'
import type { ViewMode } from './notesPrefs'

const VIEW_MODES: ViewMode[] = ['preview', 'split', 'editor']

/** The tool each letter picks in the preview, as the toolbar names them; "v" puts the tools away. */
const TOOL_KEYS: (readonly [key: string, tool: DrawingTool | null])[] = [
  ['v', null],
  ...drawingTools.map((t) => [t.key, t.id] as const),
]

export interface NotesKeyActions {
  viewMode: ViewMode
  /** A note (not a board) is open. */
  noteOpen: boolean
  annotationsReady: boolean
  selectedDrawing: string | null
  noteFieldOpen: boolean
  save: () => void
  setViewMode: (mode: ViewMode) => void
  focusSearch: () => void
  newNote: () => void
  undo: () => void
  redo: () => void
  closeNoteField: () => void
  pickTool: (tool: DrawingTool | null) => void
  deleteDrawing: (id: string) => void
}

// Any part of the note's editor, its gutters and panels as well as the text
const inEditor = (e: KeyboardEvent) => e.target instanceof Element && !!e.target.closest('.cm-editor')
const outsideEditor = (e: KeyboardEvent) => !inEditor(e)

/** Keeps the notes page's shortcuts registered while the page is mounted. */
export function useNotesShortcuts(k: NotesKeyActions): void {
  useShortcuts(notesShortcuts(k))
}

export function notesShortcuts(k: NotesKeyActions): Shortcut[] {
  const onPreview = () => k.noteOpen && k.viewMode !== 'editor'
  return [
    { keys: chordsWith('Mod-s', ['Shift', 'Alt']), typing: true, run: k.save },
    { keys: chordsWith('Shift-Mod-p', ['Alt']), typing: true, run: () => k.setViewMode('preview') },
    {
      // the editor keeps Ctrl+E for itself
      keys: chordsWith('Mod-e', ['Shift', 'Alt']),
      typing: true,
      when: outsideEditor,
      run: () => k.setViewMode(VIEW_MODES[(VIEW_MODES.indexOf(k.viewMode) + 1) % VIEW_MODES.length]),
    },
    { keys: chordsWith('Mod-f', ['Shift', 'Alt']), when: outsideEditor, run: k.focusSearch },
    { keys: chordsWith('Mod-n', ['Shift', 'Alt']), when: outsideEditor, run: k.newNote },
    { keys: chordsWith('Mod-z', ['Alt']), when: (e) => outsideEditor(e) && k.viewMode !== 'editor', run: k.undo },
    {
      keys: chordsWith('Shift-Mod-z', ['Alt']),
      when: (e) => outsideEditor(e) && k.viewMode !== 'editor',
      run: k.redo,
    },
    {
      keys: 'Escape',
      anyModifiers: true,
      typing: true,
      preventDefault: false,
      run: () => (k.noteFieldOpen ? k.closeNoteField() : k.pickTool(null)),
    },
    {
      keys: [...chordsWith('Delete', ['Shift']), ...chordsWith('Backspace', ['Shift'])],
      when: () => onPreview() && !!k.selectedDrawing,
      run: () => k.deleteDrawing(k.selectedDrawing!),
    },
    ...TOOL_KEYS.map(([key, tool]): Shortcut => ({
      keys: key,
      preventDefault: false,
      when: () => onPreview() && k.annotationsReady,
      run: () => k.pickTool(tool),
    })),
  ]
}
