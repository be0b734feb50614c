// The contents list and scroll memory of the notes pane.

import { useEffect, useRef, useState, type RefObject } from 'react'
import { readLocal, writeLocal } from '@/core/storage'
import { collectHeadings, currentHeading, type NoteHeading } from './headings'

export const notesScrollKey = (subject: string, lectureId: string | null | undefined) =>
  `quarn:notesScroll:${subject.toLowerCase()}:${lectureId ?? 'none'}`

/**
 * Watches the note `docKey` inside `panel` (the scrolling element): its headings after every change, one pass
 * per frame; the stored offset restored once per visit of a scroll key; every scroll stored.
 */
export function useNoteContents(panel: RefObject<HTMLElement | null>, scrollKey: string, docKey: string) {
  const [headings, setHeadings] = useState<NoteHeading[]>([])
  const [active, setActive] = useState<string | null>(null)
  const restoredFor = useRef<string | null>(null)
  const headingsRef = useRef<NoteHeading[]>([])

  useEffect(() => {
    const el = panel.current
    if (!el) return
    let frame = 0
    const scan = () => {
      frame = 0
      // only the note of this lecture counts, not the previous one still on screen while it loads
      const doc = Array.from(el.querySelectorAll('[data-note-doc]')).find(
        (d) => d.getAttribute('data-note-doc') === docKey,
      )
      const found = doc ? collectHeadings(doc) : []
      headingsRef.current = found
      setHeadings((prev) =>
        prev.length === found.length && prev.every((h, i) => h.id === found[i].id && h.text === found[i].text)
          ? prev
          : found,
      )
      if (found.length > 0 && restoredFor.current !== scrollKey) {
        restoredFor.current = scrollKey
        const stored = Number(readLocal(scrollKey))
        if (Number.isFinite(stored) && stored > 0) el.scrollTop = stored
      }
    }
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(scan)
    }
    schedule()
    const observer = new MutationObserver(schedule)
    observer.observe(el, { childList: true, subtree: true, characterData: true })
    return () => {
      observer.disconnect()
      if (frame) cancelAnimationFrame(frame)
    }
  }, [panel, scrollKey, docKey])

  useEffect(() => {
    const el = panel.current
    if (!el) return
    let frame = 0
    const onScroll = () => {
      if (frame) return
      frame = requestAnimationFrame(() => {
        frame = 0
        writeLocal(scrollKey, String(Math.round(el.scrollTop)))
        setActive(currentHeading(el, headingsRef.current))
      })
    }
    el.addEventListener('scroll', onScroll, { passive: true })
    return () => {
      el.removeEventListener('scroll', onScroll)
      if (frame) cancelAnimationFrame(frame)
    }
  }, [panel, scrollKey])

  // scrolls the panel only: scrollIntoView would also move the page frame around it
  const jump = (id: string) => {
    const el = panel.current
    const target = el?.ownerDocument.getElementById(id)
    if (!el || !target) return
    const top = target.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop
    el.scrollTo({ top, behavior: 'smooth' })
  }

  return { headings, active, jump }
}
