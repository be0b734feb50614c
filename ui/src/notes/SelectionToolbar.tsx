// The small toolbar that floats while text of an annotatable document is selected: the palette,
// "Highlight", "Underline" and a note field. Its buttons keep the page selection when pressed.

import { useCallback, useEffect, useState, type CSSProperties, type RefObject } from 'react'
import {
  annotationColors,
  annotationFromRange,
  type Annotation,
  type AnnotationColor,
  type AnnotationType,
} from './annotationEngine'

/** Elements whose text is never part of the annotatable text (toolbars, markers, pop-overs). */
export const NOT_ANNOTATABLE = '[data-annotation-skip], [data-annotation-delete-popover]'

/**
 * The page selection while it is not empty and both its ends lie inside `root` and outside
 * `excluded`: a copy of its range and its rectangle, or null. `holding` keeps the last one while the
 * user types a note (the note field takes the selection away). A new `resetKey` (another document)
 * forgets it.
 */
export function useSelectionWithin(
  root: RefObject<HTMLElement | null>,
  excluded: string,
  holding: boolean,
  resetKey = '',
) {
  const [state, setState] = useState<{ key: string; range: Range; rect: DOMRect } | null>(null)
  const selected = state && state.key === resetKey ? state : null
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
          (n) => n && el.contains(n) && !(n instanceof Element ? n : n.parentElement)?.closest(excluded),
        )
      if (inside) {
        const range = sel!.getRangeAt(0)
        // jsdom has no layout for ranges
        const rect = typeof range.getBoundingClientRect === 'function' ? range.getBoundingClientRect() : new DOMRect()
        setState({ key: resetKey, range: range.cloneRange(), rect })
      } else if (!holding) setState(null)
    }
    document.addEventListener('selectionchange', onSelect)
    return () => document.removeEventListener('selectionchange', onSelect)
  }, [root, excluded, holding, resetKey])
  /** Forgets the selection and takes it off the page. */
  const clear = useCallback(() => {
    setState(null)
    window.getSelection()?.removeAllRanges()
  }, [])
  return { range: selected?.range ?? null, rect: selected?.rect ?? null, clear }
}

/**
 * What the selection toolbar of an annotatable document edits: the selection inside `root` (see
 * useSelectionWithin), the colour, the open note field and its text. `take` makes the annotation of
 * the kept selection (null without one, or when `allowed` is false) and lets the selection, the
 * note field and its text go; `toolbar` is what SelectionToolbar shows and changes.
 */
export function useAnnotationDraft(root: RefObject<HTMLElement | null>, excluded: string, resetKey = '') {
  const [typing, setTyping] = useState(false)
  const selection = useSelectionWithin(root, excluded, typing, resetKey)
  const [note, setNote] = useState('')
  const [color, setColor] = useState<AnnotationColor>(annotationColors[0])
  const take = (type: AnnotationType, allowed = true): Annotation | null => {
    const el = root.current
    const range = selection.range
    const a = el && range && allowed ? annotationFromRange(el, range, type, color, note) : null
    selection.clear()
    setTyping(false)
    setNote('')
    return a
  }
  const toolbar = { color, onColor: setColor, typing, onTyping: setTyping, note, onNote: setNote }
  return { selection, typing, setTyping, setNote, take, toolbar }
}

export interface SelectionToolbarProps {
  id: string
  color: AnnotationColor
  onColor: (c: AnnotationColor) => void
  /** The note field is open. */
  typing: boolean
  onTyping: (typing: boolean) => void
  note: string
  onNote: (text: string) => void
  onCreate: (type: AnnotationType) => void
  className?: string
  style?: CSSProperties
}

export function SelectionToolbar({
  id,
  color,
  onColor,
  typing,
  onTyping,
  note,
  onNote,
  onCreate,
  className = '',
  style,
}: SelectionToolbarProps) {
  const cancel = () => {
    onTyping(false)
    onNote('')
  }
  const button = 'rounded px-1.5 py-0.5 hover:bg-[var(--active)]'
  return (
    <div
      id={id}
      data-annotation-skip=""
      role="toolbar"
      aria-label="Annotate the selection"
      className={`z-40 flex items-center gap-1 rounded-full border border-[var(--line)] bg-[var(--surface)] px-3 py-1.5 text-xs shadow-lg ${className}`}
      style={style}
      onMouseDown={(e) => {
        if (!(e.target instanceof HTMLInputElement)) e.preventDefault() // the page selection stays
      }}
    >
      {annotationColors.map((c) => (
        <button
          key={c.id}
          type="button"
          title={c.label}
          aria-label={c.label}
          aria-pressed={color.id === c.id}
          className={`h-4 w-4 rounded-full border border-black/10 ${color.id === c.id ? 'ring-2 ring-[var(--blue)] ring-offset-1' : ''}`}
          style={{ background: c.printBg }}
          onClick={() => onColor(c)}
        />
      ))}
      <span className="mx-1 h-4 w-px bg-[var(--line)]" aria-hidden />
      {typing ? (
        <>
          <input
            autoFocus
            value={note}
            placeholder="Type your note…"
            aria-label="Note"
            className="w-48 rounded border border-[var(--line)] bg-transparent px-1.5 py-0.5"
            onChange={(e) => onNote(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onCreate('note')
              if (e.key === 'Escape') cancel()
            }}
          />
          <button type="button" className={`${button} font-medium`} onClick={() => onCreate('note')}>
            Save
          </button>
          <button type="button" className={button} onClick={cancel}>
            Cancel
          </button>
        </>
      ) : (
        <>
          <button type="button" className={button} onClick={() => onCreate('highlight')}>
            Highlight
          </button>
          <button type="button" className={button} onClick={() => onCreate('underline')}>
            Underline
          </button>
          <button type="button" className={button} onClick={() => onTyping(true)}>
            Attach a note to this selection
          </button>
        </>
      )}
    </div>
  )
}
