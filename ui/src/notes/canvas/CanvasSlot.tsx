// The workspace's canvas slot: the stored text read as a document and shown in the editor, whose
// changes go back as text. A file that cannot be read is shown as such and never written, so that
// a pan or a stray click cannot replace a board with an empty one.

import { useMemo, useState } from 'react'
import { NotesErrorBoundary } from '../NotesErrorBoundary'
import {
  normaliseCanvas,
  readAfterWrite,
  serializeCanvas,
  type CanvasDocument,
  type WrittenCanvas,
} from './canvasDocument'
import { NotesCanvas } from './NotesCanvas'

export const CANVAS_SNAG = 'This canvas hit a snag rendering — your saved shapes are unaffected.'

export interface CanvasSlotProps {
  path: string
  text: string
  /** The changed document as the text to store. */
  onChange: (text: string) => void
  onDirty?: () => void
}

export function CanvasSlot({ path, text, onChange, onDirty }: CanvasSlotProps) {
  // What the editor wrote last: the page hands that text straight back, and reading it again would
  // rebuild every element and redraw the whole board for a change the editor already shows.
  const [own, setOwn] = useState<WrittenCanvas | null>(null)
  const read = useMemo(() => readAfterWrite(text, own), [text, own])
  const write = (d: CanvasDocument) => {
    const written = { text: serializeCanvas(d), doc: normaliseCanvas(d) }
    setOwn(written)
    onChange(written.text)
  }
  if ('error' in read) {
    return (
      <div
        role="alert"
        className="m-4 rounded-lg border border-[var(--line)] p-4 text-sm"
        data-testid="canvas-unreadable"
      >
        This canvas could not be read ({read.error}); the file has not been changed.
      </div>
    )
  }
  return (
    <NotesErrorBoundary compact resetKey={path} message={CANVAS_SNAG}>
      <NotesCanvas key={path} doc={read.doc} onChange={write} onDirty={onDirty} />
    </NotesErrorBoundary>
  )
}
