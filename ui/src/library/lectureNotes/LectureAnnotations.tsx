// Highlights, underlines and short notes on a lecture's rendered note: placed after every render,
// created from the page selection through a small toolbar, removed through a pop-over.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react'
import {
  applyAnnotation,
  NOT_ANNOTATABLE,
  reanchorAnnotation,
  removeAnnotation,
  SelectionToolbar,
  useAnnotationDraft,
  useAnnotations,
  visibleText,
  type AnnotationType,
} from '@/notes'

export const STORAGE_FULL_TEXT =
  "This device's quick-access cache is full — your highlights are still saved safely in Quarn's local database, but may take a moment longer to appear."

const TOOLBAR_ID = 'annotation-toolbar'
const EXCLUDED = `#${TOOLBAR_ID}, ${NOT_ANNOTATABLE}`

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
  const annotating = useAnnotationDraft(root, EXCLUDED, docKey)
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
    annotating.setTyping(false)
    setPopover(null)
  }

  const create = (type: AnnotationType) => {
    const el = root.current
    const a = annotating.take(type)
    if (el && a && applyAnnotation(el, a)) {
      applied.current.ids.add(a.id)
      add(a)
    }
  }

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
      {(annotating.selection.rect || annotating.typing) && (
        <SelectionToolbar
          id={TOOLBAR_ID}
          className="fixed bottom-6 left-1/2 -translate-x-1/2"
          {...annotating.toolbar}
          onCreate={create}
        />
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
