// The bar above an open note: its view (preview, split, editor), the markup tools while the preview
// shows, and the zoom.

import { Columns2, Eye, Pencil } from 'lucide-react'
import { AnnotationToolbar, type AnnotationToolbarProps } from './AnnotationToolbar'
import type { AnnotationType } from './annotationEngine'
import { toolPicked, zoomed, type MarkupToolsStore } from './markupTools'
import { setPrefs, type ViewMode } from './notesPrefs'
import type { NoteAnnotations } from './useNoteAnnotations'

const VIEWS = [
  ['preview', 'Preview only (Ctrl+Shift+P)', Eye],
  ['split', 'Split view (Ctrl+E cycles)', Columns2],
  ['editor', 'Editor only', Pencil],
] as const

export interface NoteViewBarProps {
  viewMode: ViewMode
  markup: MarkupToolsStore
  annotations: NoteAnnotations
  onMark: (type: AnnotationType, noteText?: string) => void
  confirm: AnnotationToolbarProps['confirm']
}

export function NoteViewBar({ viewMode, markup, annotations, onMark, confirm }: NoteViewBarProps) {
  const { tools, set, update } = markup
  return (
    <div className="flex flex-wrap items-center gap-1 border-b border-[var(--border)] px-2 py-1 text-xs">
      {VIEWS.map(([mode, title, Icon]) => (
        <button
          key={mode}
          type="button"
          title={title}
          aria-label={title}
          aria-pressed={viewMode === mode}
          className={`rounded p-1 ${viewMode === mode ? 'bg-[var(--surface-2)]' : ''}`}
          onClick={() => setPrefs({ viewMode: mode })}
        >
          <Icon size={15} />
        </button>
      ))}
      {viewMode !== 'editor' && (
        <AnnotationToolbar
          disabled={!annotations.hydrated}
          hasSelection={tools.hasSelection}
          noteFieldOpen={tools.noteFieldOpen}
          setNoteFieldOpen={(noteFieldOpen) => set({ noteFieldOpen })}
          onMark={onMark}
          tool={tools.tool}
          setTool={(tool) => update((s) => toolPicked(s, tool))}
          drawColor={tools.drawColor}
          setDrawColor={(drawColor) => set({ drawColor })}
          drawWidth={tools.drawWidth}
          setDrawWidth={(drawWidth) => set({ drawWidth })}
          markColor={tools.markColor}
          setMarkColor={(markColor) => set({ markColor })}
          store={annotations}
          selectedDrawing={tools.selectedDrawing}
          setSelectedDrawing={(selectedDrawing) => set({ selectedDrawing })}
          confirm={confirm}
        />
      )}
      <span className="ml-auto flex items-center gap-1">
        <button
          type="button"
          title="Zoom out"
          aria-label="Zoom out"
          className="rounded px-1.5"
          onClick={() => update((s) => zoomed(s, -1))}
        >
          −
        </button>
        <span className="tabular-nums">{Math.round(tools.zoom * 100)}%</span>
        <button
          type="button"
          title="Zoom in"
          aria-label="Zoom in"
          className="rounded px-1.5"
          onClick={() => update((s) => zoomed(s, 1))}
        >
          +
        </button>
      </span>
    </div>
  )
}
