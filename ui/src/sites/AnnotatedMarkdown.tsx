// A Markdown text (a problem's solution or the user's notes) that the user can highlight, underline
// and annotate with numbered short notes. Stored annotations are placed again after every fresh
// render; one whose text has gone from the document is deleted rather than drawn at a wrong place.

import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import { useDismiss } from '@/core/useDismiss'
import { MarkdownView } from '@/content'
import {
  applyAnnotation,
  hashText,
  NOT_ANNOTATABLE,
  reanchorAnnotation,
  removeAnnotation,
  SelectionToolbar,
  useAnnotationDraft,
  visibleText,
  type Annotation,
  type AnnotationType,
} from '@/notes'

export const TOOLBAR_ID = 'cp-annotation-toolbar'
const OUTSIDE_TEXT = `#${TOOLBAR_ID}, ${NOT_ANNOTATABLE}`

export interface AnnotatedMarkdownProps {
  text: string
  /** The annotation document's key. */
  storageKey: string
  items: Annotation[]
  add: (a: Annotation) => void
  update: (id: string, patch: Partial<Annotation>) => void
  remove: (id: string) => void
  /** Shown, and never annotated, while the text is blank. */
  emptyLabel?: string
}

type Popover = { id: string; kind: 'note' | 'mark'; top: number; left: number }

/** Above the selection, centred on it; kept on screen. */
const toolbarPlace = (rect: DOMRect | null) => {
  const r = rect ?? new DOMRect()
  return r.width || r.height
    ? { top: Math.max(8, r.top - 44), left: Math.max(120, r.left + r.width / 2) }
    : { bottom: 24, left: '50%' }
}

const notesByStart = (items: Annotation[]) =>
  items.filter((a) => a.type === 'note').sort((a, b) => a.start - b.start || (a.id < b.id ? -1 : 1))

export function AnnotatedMarkdown({
  text,
  storageKey,
  items,
  add,
  update,
  remove,
  emptyLabel = '',
}: AnnotatedMarkdownProps) {
  const root = useRef<HTMLDivElement | null>(null)
  const blank = text.trim() === ''
  const renderKey = `${storageKey}\n${hashText(text)}`
  const applied = useRef<{ key: string; ids: Set<string> }>({ key: '', ids: new Set() })
  // a blank text has nothing to annotate
  const annotating = useAnnotationDraft(root, OUTSIDE_TEXT, blank ? '' : renderKey)
  const [popover, setPopover] = useState<Popover | null>(null)
  const [draft, setDraft] = useState('')

  // Placing, once per annotation for this document and text, and numbering the notes.
  useLayoutEffect(() => {
    const el = root.current
    // A blank text (an unreadable record reads as empty) says nothing about where annotations
    // belong: none is placed and none is deleted.
    if (!el || blank) return
    if (applied.current.key !== renderKey) applied.current = { key: renderKey, ids: new Set() }
    const done = applied.current.ids
    const visible = visibleText(el)
    const numbers = new Map(notesByStart(items).map((a, i) => [a.id, i + 1]))
    for (const a of items) {
      if (done.has(a.id)) continue
      const range = reanchorAnnotation(visible, a)
      if (!range) {
        done.add(a.id)
        remove(a.id)
        continue
      }
      const noteIndex = a.type === 'note' ? numbers.get(a.id) : undefined
      if (applyAnnotation(el, { ...a, ...range, ...(noteIndex ? { noteIndex } : {}) })) done.add(a.id)
    }
    for (const marker of el.querySelectorAll<HTMLElement>('.quarn-note-marker[data-note-for]')) {
      const n = numbers.get(marker.getAttribute('data-note-for') ?? '')
      if (n) marker.textContent = String(n)
    }
  }, [renderKey, blank, items, remove])

  // A new document or text starts without toolbar, pop-over or kept selection.
  const [shownFor, setShownFor] = useState(renderKey)
  if (shownFor !== renderKey) {
    setShownFor(renderKey)
    annotating.setTyping(false)
    annotating.setNote('')
    setPopover(null)
  }

  // Clicking an annotation opens its pop-over; a press elsewhere, a scroll or a resize closes it.
  useEffect(() => {
    const el = root.current
    if (!el) return
    const onClick = (e: MouseEvent) => {
      const mark = (e.target as Element).closest?.('[data-annotation-id], [data-note-for]')
      if (!mark) return
      const id = mark.getAttribute('data-note-for') ?? mark.getAttribute('data-annotation-id')!
      const a = items.find((x) => x.id === id)
      const r = mark.getBoundingClientRect()
      const kind = a?.type === 'note' || mark.hasAttribute('data-note-for') ? 'note' : 'mark'
      setDraft(a?.noteText ?? '')
      setPopover({ id, kind, top: r.bottom + 6, left: r.left })
    }
    el.addEventListener('click', onClick)
    return () => el.removeEventListener('click', onClick)
  }, [renderKey, items])

  const closePopover = () => setPopover(null)
  useDismiss(
    popover !== null,
    (target) =>
      !!(target as Element | null)?.closest?.(
        '[data-annotation-delete-popover], [data-annotation-id], [data-note-for]',
      ),
    closePopover,
    closePopover,
  )

  const create = (type: AnnotationType) => {
    const el = root.current
    const a = annotating.take(type, !blank)
    if (!el || !a) return
    const noteIndex = type === 'note' ? 1 + items.filter((x) => x.type === 'note' && x.start < a.start).length : 0
    if (applyAnnotation(el, { ...a, ...(noteIndex ? { noteIndex } : {}) })) {
      applied.current.ids.add(a.id)
      add(a)
    }
  }

  const unwrap = (id: string) => {
    if (root.current) removeAnnotation(root.current, id)
    applied.current.ids.delete(id)
    remove(id)
    setPopover(null)
  }
  const saveNote = (id: string) => {
    const value = draft.trim()
    if (!value) return unwrap(id)
    update(id, { noteText: value })
    setPopover(null)
  }

  return (
    <div className="relative">
      <div key={renderKey} ref={root}>
        <MarkdownView rawHtml>{blank ? emptyLabel : text}</MarkdownView>
      </div>
      {(annotating.selection.rect || annotating.typing) && (
        <SelectionToolbar
          id={TOOLBAR_ID}
          className="fixed -translate-x-1/2"
          style={toolbarPlace(annotating.selection.rect)}
          {...annotating.toolbar}
          onCreate={create}
        />
      )}
      {popover && (
        <div
          data-annotation-delete-popover=""
          role="dialog"
          aria-label={popover.kind === 'note' ? 'Edit note' : 'Annotation'}
          className="fixed z-40 flex items-center gap-1 rounded-lg border border-[var(--line)] bg-[var(--surface)] p-1.5 text-xs shadow-lg"
          style={{ top: popover.top, left: popover.left }}
        >
          {popover.kind === 'note' ? (
            <>
              <input
                autoFocus
                value={draft}
                placeholder="Add a short note…"
                aria-label="Note"
                className="w-52 rounded border border-[var(--line)] bg-transparent px-1.5 py-0.5"
                onChange={(e) => setDraft(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') saveNote(popover.id)
                  if (e.key === 'Escape') setPopover(null)
                }}
              />
              <button
                type="button"
                className="rounded px-1.5 py-0.5 text-[var(--orange)]"
                onClick={() => unwrap(popover.id)}
              >
                Delete note
              </button>
              <button type="button" className="rounded px-1.5 py-0.5 font-medium" onClick={() => saveNote(popover.id)}>
                Save
              </button>
            </>
          ) : (
            <button type="button" className="rounded px-2 py-0.5" onClick={() => unwrap(popover.id)}>
              Remove
            </button>
          )}
        </div>
      )}
    </div>
  )
}
