// Highlights, underlines and short notes on a lecture's rendered note: placed after every render,
// created from the page selection through a small toolbar, removed through a pop-over.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react'
import {
  annotationColors,
  applyAnnotation,
  createAnchor,
  newAnnotationId,
  reanchorAnnotation,
  removeAnnotation,
  selectionRange,
  useAnnotations,
  visibleText,
  type AnnotationColor,
  type AnnotationType,
} from '@/notes'

export const STORAGE_FULL_TEXT =
  "This device's quick-access cache is full — your highlights are still saved safely in Quarn's local database, but may take a moment longer to appear."

const EXCLUDED = '#annotation-toolbar, [data-annotation-skip], [data-annotation-delete-popover]'

export interface LectureAnnotationsProps {
  /** The element the note is rendered into. */
  root: RefObject<HTMLElement | null>
  docKey: string
  legacyKey: string | null
  /** Changes whenever the note is drawn into a fresh tree. */
  renderKey: string
}

export function LectureAnnotations({ root, docKey, legacyKey, renderKey }: LectureAnnotationsProps) {
  const { items, add, remove, storageFull } = useAnnotations(docKey, legacyKey)
  const applied = useRef<{ key: string; ids: Set<string> }>({ key: '', ids: new Set() })
  const kept = useRef<Range | null>(null)
  const [toolbar, setToolbar] = useState(false)
  const [typing, setTyping] = useState(false)
  const [note, setNote] = useState('')
  const [color, setColor] = useState<AnnotationColor>(annotationColors[0])
  const [popover, setPopover] = useState<{ id: string; top: number; left: number } | null>(null)

  // Placing: each stored annotation once per document and text.
  useLayoutEffect(() => {
    const el = root.current
    if (!el) return
    const key = `${docKey}|${renderKey}`
    if (applied.current.key !== key) applied.current = { key, ids: new Set() }
    const text = visibleText(el)
    for (const a of items) {
      if (applied.current.ids.has(a.id)) continue
      applied.current.ids.add(a.id) // one that cannot be placed is handled too
      const range = reanchorAnnotation(text, a)
      if (range) applyAnnotation(el, { ...a, ...range })
    }
  }, [root, docKey, renderKey, items])

  useEffect(() => {
    const onSelect = () => {
      const el = root.current
      const sel = window.getSelection()
      const inside =
        !!el &&
        !!sel &&
        sel.rangeCount > 0 &&
        !sel.isCollapsed &&
        [sel.anchorNode, sel.focusNode].every(
          (n) => n && el.contains(n) && !(n instanceof Element ? n : n.parentElement)?.closest(EXCLUDED),
        )
      if (inside) {
        kept.current = sel!.getRangeAt(0).cloneRange()
        setToolbar(true)
      } else if (!typing) {
        kept.current = null
        setToolbar(false)
      }
    }
    document.addEventListener('selectionchange', onSelect)
    return () => document.removeEventListener('selectionchange', onSelect)
  }, [root, typing])

  useEffect(() => {
    const el = root.current
    if (!el) return
    const onClick = (e: MouseEvent) => {
      const mark = (e.target as Element).closest?.('[data-annotation-id], [data-note-for]')
      if (!mark) return setPopover(null)
      const r = mark.getBoundingClientRect()
      setPopover({
        id: mark.getAttribute('data-annotation-id') ?? mark.getAttribute('data-note-for')!,
        top: r.bottom + 4,
        left: r.left,
      })
    }
    const close = () => setPopover(null)
    el.addEventListener('click', onClick)
    window.addEventListener('scroll', close, true)
    window.addEventListener('resize', close)
    return () => {
      el.removeEventListener('click', onClick)
      window.removeEventListener('scroll', close, true)
      window.removeEventListener('resize', close)
    }
  }, [root, renderKey])

  // A new document starts without toolbar, pop-over or kept selection.
  const [shownFor, setShownFor] = useState(docKey)
  if (shownFor !== docKey) {
    setShownFor(docKey)
    setToolbar(false)
    setTyping(false)
    setPopover(null)
  }

  const create = (type: AnnotationType) => {
    const el = root.current
    const range = kept.current
    const noteText = note.trim()
    kept.current = null
    setToolbar(false)
    setTyping(false)
    setNote('')
    window.getSelection()?.removeAllRanges()
    if (!el || !range || (type === 'note' && !noteText)) return
    const text = visibleText(el)
    const span = selectionRange(
      el,
      text,
      { node: range.startContainer, offset: range.startOffset },
      { node: range.endContainer, offset: range.endOffset },
    )
    if (!span) return
    const a = {
      id: newAnnotationId(),
      ...span,
      type,
      color,
      ...(type === 'note' ? { noteText } : {}),
      anchor: createAnchor(text, span.start, span.end),
    }
    if (applyAnnotation(el, a)) {
      applied.current.ids.add(a.id)
      add(a)
    }
  }

  const keep = (e: { preventDefault: () => void }) => e.preventDefault() // the page selection stays

  return (
    <>
      {storageFull && (
        <div
          role="status"
          className="m-3 rounded-md border border-amber-400 bg-amber-50 px-3 py-2 text-xs text-amber-900"
        >
          {STORAGE_FULL_TEXT}
        </div>
      )}
      {(toolbar || typing) && (
        <div
          id="annotation-toolbar"
          data-annotation-skip=""
          className="fixed bottom-6 left-1/2 z-40 flex -translate-x-1/2 items-center gap-1 rounded-full border border-[var(--line)] bg-[var(--surface)] px-3 py-1.5 text-xs shadow-lg"
          onMouseDown={keep}
        >
          {annotationColors.map((c) => (
            <button
              key={c.id}
              type="button"
              title={c.label}
              aria-label={c.label}
              className={`h-4 w-4 rounded-full ${color.id === c.id ? 'ring-2 ring-offset-1' : ''}`}
              style={{ background: c.printBg }}
              onClick={() => setColor(c)}
            />
          ))}
          {typing ? (
            <>
              <input
                autoFocus
                value={note}
                placeholder="Type your note…"
                className="w-48 rounded border border-[var(--line)] bg-transparent px-1.5 py-0.5"
                onChange={(e) => setNote(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') create('note')
                  if (e.key === 'Escape') {
                    setTyping(false)
                    setNote('')
                  }
                }}
              />
              <button type="button" onClick={() => create('note')}>
                Save
              </button>
              <button type="button" onClick={() => (setTyping(false), setNote(''))}>
                Cancel
              </button>
            </>
          ) : (
            <>
              <button type="button" onClick={() => create('highlight')}>
                Highlight
              </button>
              <button type="button" onClick={() => create('underline')}>
                Underline
              </button>
              <button type="button" onClick={() => setTyping(true)}>
                Attach a note to this selection
              </button>
            </>
          )}
        </div>
      )}
      {popover && (
        <div
          data-annotation-delete-popover=""
          className="fixed z-40 rounded-md border border-[var(--line)] bg-[var(--surface)] p-1 text-xs shadow"
          style={{ top: popover.top, left: popover.left }}
        >
          <button
            type="button"
            className="px-2 py-1"
            onClick={() => {
              if (root.current) removeAnnotation(root.current, popover.id)
              applied.current.ids.delete(popover.id)
              remove(popover.id)
              setPopover(null)
            }}
          >
            Remove
          </button>
        </div>
      )}
    </>
  )
}
