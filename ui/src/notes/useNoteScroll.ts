// Scrolling an open note: the heading the preview has reached (for the rail's outline), the editor
// and the preview following each other in split view, and a jump to a heading in whichever shows.

import { useCallback, useRef, useState, type RefObject } from 'react'
import type { NoteEditorHandle } from './NoteEditor'
import type { NotePreviewHandle } from './NotePreview'
import type { ViewMode } from './notesPrefs'

const HEADINGS = [1, 2, 3, 4, 5, 6].map((n) => `[data-note-root] h${n}`).join(', ')
/** A heading this close under the top of the preview counts as reached. */
const REACHED_PX = 90

/** The plain text of a Markdown heading line, lower-cased; null for another line. */
function headingText(line: string): string | null {
  if (!/^#{1,6}\s/.test(line)) return null
  return line
    .replace(/^#{1,6}\s+/, '')
    .replace(/[*_`~]/g, '')
    .replace(/\s*#*\s*$/, '')
    .trim()
    .toLowerCase()
}

export function useNoteScroll(
  viewMode: ViewMode,
  previewRef: RefObject<NotePreviewHandle | null>,
  editorRef: RefObject<NoteEditorHandle | null>,
) {
  const [activeHeading, setActiveHeading] = useState<string | null>(null)
  const editorScroll = useRef<HTMLElement | null>(null)
  // Which side is being followed: its scroll moves the other, whose own scroll event then stays put.
  const following = useRef<'editor' | 'preview' | null>(null)

  const onPreviewScroll = (el: HTMLElement) => {
    const headings = [...el.querySelectorAll<HTMLElement>(HEADINGS)]
    const top = el.getBoundingClientRect().top
    let current: string | null = null
    for (const h of headings) if (h.getBoundingClientRect().top - top <= REACHED_PX) current = h.id
    setActiveHeading(current)
    if (viewMode === 'split' && following.current !== 'editor' && editorScroll.current) {
      following.current = 'preview'
      const f = el.scrollTop / Math.max(1, el.scrollHeight - el.clientHeight)
      const ed = editorScroll.current
      ed.scrollTop = f * (ed.scrollHeight - ed.clientHeight)
      requestAnimationFrame(() => (following.current = null))
    }
  }

  const onEditorScroll = (ed: HTMLElement) => {
    const el = previewRef.current?.scrollElement()
    if (viewMode !== 'split' || following.current === 'preview' || !el) return
    following.current = 'editor'
    const f = ed.scrollTop / Math.max(1, ed.scrollHeight - ed.clientHeight)
    el.scrollTop = f * (el.scrollHeight - el.clientHeight)
    requestAnimationFrame(() => (following.current = null))
  }

  const editorScrollRef = useCallback((el: HTMLElement | null) => {
    editorScroll.current = el
  }, [])

  /** The preview scrolls to the heading when it shows; otherwise the editor goes to its line in `text`. */
  const jumpToHeading = (id: string, title: string, text: string) => {
    if (viewMode !== 'editor' && previewRef.current?.scrollToHeading(id)) return
    const want = title.toLowerCase()
    const at = text.split('\n').findIndex((l) => headingText(l) === want)
    if (at >= 0) editorRef.current?.goToLine(at + 1)
  }

  return { activeHeading, setActiveHeading, onPreviewScroll, onEditorScroll, editorScrollRef, jumpToHeading }
}
