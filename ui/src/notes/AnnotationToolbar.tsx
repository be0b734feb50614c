// The annotation and drawing tools above a note's preview.

import { useEffect, useRef, useState } from 'react'
import {
  ArrowUpRight,
  Circle,
  Eraser,
  Highlighter,
  Minus,
  MousePointer2,
  PenLine,
  Redo2,
  Square,
  StickyNote,
  StickyNote as NoteIcon,
  Trash2,
  Type,
  Underline,
  Undo2,
  XCircle,
} from 'lucide-react'
import { annotationColors, type AnnotationColor, type AnnotationType } from './annotationEngine'
import { drawingColors, drawingTools, strokeWidths, type DrawingTool } from './drawingGeometry'
import type { NoteAnnotations } from './useNoteAnnotations'

const TOOL_ICONS = {
  pen: PenLine,
  eraser: Eraser,
  rect: Square,
  ellipse: Circle,
  arrow: ArrowUpRight,
  line: Minus,
  text: Type,
  sticky: StickyNote,
} as const

export interface AnnotationToolbarProps {
  disabled: boolean
  hasSelection: boolean
  noteFieldOpen: boolean
  setNoteFieldOpen: (open: boolean) => void
  onMark: (type: AnnotationType, noteText?: string) => void
  tool: DrawingTool | null
  setTool: (tool: DrawingTool | null) => void
  drawColor: string
  setDrawColor: (c: string) => void
  drawWidth: number
  setDrawWidth: (w: number) => void
  markColor: AnnotationColor
  setMarkColor: (c: AnnotationColor) => void
  store: NoteAnnotations
  selectedDrawing: string | null
  setSelectedDrawing: (id: string | null) => void
  confirm: (c: { title: string; description: string; confirmLabel: string; danger: boolean; run: () => void }) => void
}

const btn = (on = false) =>
  `rounded p-1 disabled:opacity-40 ${on ? 'bg-[var(--blue-fill)] text-white' : 'hover:bg-[var(--surface-2)]'}`

export function AnnotationToolbar(p: AnnotationToolbarProps) {
  const [note, setNote] = useState('')
  // the picker belongs to the tool it was opened with: changing the tool closes it
  const [pickerFor, setPickerFor] = useState<string | null>(null)
  const picker = pickerFor === String(p.tool)
  const setPicker = (open: boolean) => setPickerFor(open ? String(p.tool) : null)
  const pickerRef = useRef<HTMLDivElement>(null)
  useEffect(() => {
    if (!picker) return
    const close = (e: PointerEvent) => {
      if (!pickerRef.current?.contains(e.target as Node)) setPickerFor(null)
    }
    window.addEventListener('pointerdown', close)
    return () => window.removeEventListener('pointerdown', close)
  }, [picker])
  const off = p.disabled
  const attach = () => {
    if (!note.trim()) return
    p.onMark('note', note)
    setNote('')
  }
  const showColor = !!p.tool || p.hasSelection || p.noteFieldOpen
  return (
    <div
      id="annotation-toolbar"
      className="flex flex-wrap items-center gap-0.5 border-l border-[var(--border)] pl-1"
      onMouseDown={(e) => e.target instanceof HTMLButtonElement && e.preventDefault()}
    >
      <button
        type="button"
        className={btn(!p.tool)}
        title="Read — select text, and click a drawing to move or resize it (V, or Esc)"
        aria-label="Read"
        onClick={() => {
          p.setTool(null)
          p.setSelectedDrawing(null)
        }}
      >
        <MousePointer2 size={15} />
      </button>
      {p.noteFieldOpen ? (
        <span className="flex items-center gap-1">
          <input
            autoFocus
            value={note}
            placeholder="Type your note…"
            className="w-48 rounded border border-[var(--border)] bg-transparent px-1.5 py-0.5"
            onChange={(e) => setNote(e.target.value)}
            onKeyDown={(e) => {
              e.stopPropagation()
              if (e.key === 'Enter') attach()
              if (e.key === 'Escape') p.setNoteFieldOpen(false)
            }}
          />
          <button type="button" className="rounded px-1.5 hover:bg-[var(--surface-2)]" onClick={attach}>
            Attach note
          </button>
          <button
            type="button"
            className="rounded px-1.5 hover:bg-[var(--surface-2)]"
            onClick={() => p.setNoteFieldOpen(false)}
          >
            Cancel
          </button>
        </span>
      ) : (
        <>
          <button
            type="button"
            className={btn()}
            disabled={off || !p.hasSelection}
            title={p.hasSelection ? 'Highlight the selected text' : 'Select text in the note to highlight it'}
            aria-label="Highlight the selected text"
            onClick={() => p.onMark('highlight')}
          >
            <Highlighter size={15} />
          </button>
          <button
            type="button"
            className={btn()}
            disabled={off || !p.hasSelection}
            title={p.hasSelection ? 'Underline the selected text' : 'Select text in the note to underline it'}
            aria-label="Underline the selected text"
            onClick={() => p.onMark('underline')}
          >
            <Underline size={15} />
          </button>
          <button
            type="button"
            className={btn()}
            disabled={off || !p.hasSelection}
            title={
              p.hasSelection ? 'Attach a short note to the selected text' : 'Select text in the note to annotate it'
            }
            aria-label="Attach a short note to the selected text"
            onClick={() => p.setNoteFieldOpen(true)}
          >
            <NoteIcon size={15} />
          </button>
        </>
      )}
      {drawingTools.map((t) => {
        const Icon = TOOL_ICONS[t.id]
        const title = `${t.label} (${t.key.toUpperCase()})`
        return (
          <button
            key={t.id}
            type="button"
            className={btn(p.tool === t.id)}
            disabled={off}
            title={title}
            aria-label={title}
            aria-pressed={p.tool === t.id}
            onClick={() => p.setTool(p.tool === t.id ? null : t.id)}
          >
            <Icon size={15} />
          </button>
        )
      })}
      {showColor && (
        <div className="relative" ref={pickerRef}>
          <button type="button" className={btn()} title="Color" aria-label="Color" onClick={() => setPicker(!picker)}>
            <span
              className="block h-3.5 w-3.5 rounded-full border"
              style={{ background: p.tool ? p.drawColor : p.markColor.printBg }}
            />
          </button>
          {picker && (
            <div className="absolute left-0 top-7 z-30 flex flex-col gap-1 rounded border border-[var(--border)] bg-[var(--surface)] p-2 shadow">
              <div className="flex gap-1">
                {p.tool
                  ? drawingColors.map((c) => (
                      <button
                        key={c.id}
                        type="button"
                        title={c.label}
                        aria-label={c.label}
                        className={`h-5 w-5 rounded-full ${p.drawColor === c.value ? 'ring-2 ring-offset-1' : ''}`}
                        style={{ background: c.value }}
                        onClick={() => p.setDrawColor(c.value)}
                      />
                    ))
                  : annotationColors.map((c) => (
                      <button
                        key={c.id}
                        type="button"
                        title={c.label}
                        aria-label={c.label}
                        className={`h-5 w-5 rounded-full ${p.markColor.id === c.id ? 'ring-2 ring-offset-1' : ''}`}
                        style={{ background: c.printBg }}
                        onClick={() => p.setMarkColor(c)}
                      />
                    ))}
              </div>
              {p.tool && (
                <div className="flex gap-1">
                  {strokeWidths.map((w) => (
                    <button
                      key={w}
                      type="button"
                      title={`${w}px stroke`}
                      aria-label={`${w}px stroke`}
                      className={`rounded px-1 ${p.drawWidth === w ? 'bg-[var(--surface-2)]' : ''}`}
                      onClick={() => p.setDrawWidth(w)}
                    >
                      {w}
                    </button>
                  ))}
                </div>
              )}
            </div>
          )}
        </div>
      )}
      <button
        type="button"
        className={btn()}
        disabled={!p.store.canUndo}
        title="Undo annotation (Ctrl+Z)"
        aria-label="Undo annotation (Ctrl+Z)"
        onClick={p.store.undo}
      >
        <Undo2 size={15} />
      </button>
      <button
        type="button"
        className={btn()}
        disabled={!p.store.canRedo}
        title="Redo annotation (Ctrl+Shift+Z)"
        aria-label="Redo annotation (Ctrl+Shift+Z)"
        onClick={p.store.redo}
      >
        <Redo2 size={15} />
      </button>
      {p.selectedDrawing && (
        <button
          type="button"
          className={btn()}
          title="Delete selected annotation"
          aria-label="Delete selected annotation"
          onClick={() => {
            p.store.begin()
            p.store.setDrawings((list) => list.filter((d) => d.id !== p.selectedDrawing))
            p.setSelectedDrawing(null)
          }}
        >
          <Trash2 size={15} />
        </button>
      )}
      {p.store.drawings.length > 0 && (
        <button
          type="button"
          className={btn()}
          title="Clear every drawing on this note"
          aria-label="Clear every drawing on this note"
          onClick={() =>
            p.confirm({
              title: 'Clear all drawings on this note?',
              description: 'Highlights, underlines and short notes on the text are kept. This can be undone.',
              confirmLabel: 'Clear drawings',
              danger: true,
              run: p.store.clearDrawings,
            })
          }
        >
          <XCircle size={15} />
        </button>
      )}
    </div>
  )
}
