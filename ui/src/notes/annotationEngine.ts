// Text work of annotations on rendered Markdown: offsets in the visible text, the spans that show
// them, and anchors that find a range again after the text changed. Offsets count UTF-16 code
// units of the visible text (see `visibleText`).

import { djb2 } from '@/core/djb2'

export interface AnnotationColor {
  id: string
  label: string
  bg: string
  printBg: string
  border: string
}

export const annotationColors: readonly AnnotationColor[] = [
  { id: 'yellow', label: 'Yellow', bg: 'rgba(251, 191, 36, 0.35)', printBg: '#fef08a', border: '#d97706' },
  { id: 'green', label: 'Green', bg: 'rgba(52, 211, 153, 0.35)', printBg: '#bbf7d0', border: '#059669' },
  { id: 'blue', label: 'Blue', bg: 'rgba(96, 165, 250, 0.35)', printBg: '#bfdbfe', border: '#2563eb' },
  { id: 'purple', label: 'Purple', bg: 'rgba(167, 139, 250, 0.35)', printBg: '#e9d5ff', border: '#7c3aed' },
  { id: 'pink', label: 'Pink', bg: 'rgba(244, 114, 182, 0.35)', printBg: '#fbcfe8', border: '#db2777' },
]

export interface Anchor {
  head: string
  tail: string
  length: number
  prefix: string
  suffix: string
}

export type AnnotationType = 'highlight' | 'underline' | 'note'

export interface Annotation {
  id: string
  start: number
  end: number
  type: AnnotationType
  color: Partial<AnnotationColor>
  noteText?: string
  anchor?: Anchor
}

export interface Segment {
  node: Text
  start: number
  end: number
}

function skipped(el: Element): boolean {
  if (el.tagName === 'STYLE' || el.tagName === 'SCRIPT') return true
  if (el.id === 'annotation-toolbar') return true
  if (el.hasAttribute('data-annotation-skip') || el.hasAttribute('data-annotation-delete-popover')) return true
  return el.classList.contains('katex-mathml') || el.classList.contains('quarn-note')
}

export function textWalker(root: Element): TreeWalker {
  return root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode(node) {
      if (!node.nodeValue) return NodeFilter.FILTER_REJECT
      for (let el = node.parentElement; el && el !== root; el = el.parentElement) {
        if (skipped(el)) return NodeFilter.FILTER_REJECT
      }
      return NodeFilter.FILTER_ACCEPT
    },
  })
}

function textNodes(root: Element): Text[] {
  const walker = textWalker(root)
  const out: Text[] = []
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text)
  return out
}

export function visibleText(root: Element): string {
  return textNodes(root)
    .map((n) => n.nodeValue ?? '')
    .join('')
}

export function textOffsetAt(root: Element, node: Node | null, offset: number): number {
  if (!node) return -1
  let point: Range
  try {
    point = root.ownerDocument.createRange()
    point.setStart(node, offset)
    point.collapse(true)
  } catch {
    return -1
  }
  let total = 0
  for (const text of textNodes(root)) {
    const length = text.nodeValue?.length ?? 0
    try {
      const end = root.ownerDocument.createRange()
      end.setStart(text, length)
      end.collapse(true)
      if (end.compareBoundaryPoints(Range.START_TO_START, point) <= 0) {
        total += length
        continue
      }
      if (text === node) total += Math.max(0, offset)
      return total
    } catch {
      total += length
    }
  }
  return total
}

export function rangeSegments(root: Element, start: number, end: number): Segment[] {
  if (end <= start) return []
  const out: Segment[] = []
  let offset = 0
  for (const text of textNodes(root)) {
    if (offset >= end) break
    const value = text.nodeValue ?? ''
    const from = Math.max(start, offset) - offset
    const to = Math.min(end, offset + value.length) - offset
    if (to > from && value.slice(from, to).trim() !== '') out.push({ node: text, start: from, end: to })
    offset += value.length
  }
  return out
}

export function applyAnnotation(root: Element, annotation: Annotation & { noteIndex?: number }): boolean {
  const segments = rangeSegments(root, annotation.start, annotation.end)
  if (segments.length === 0) return false
  const doc = root.ownerDocument
  const color = annotation.color ?? {}
  let last: HTMLElement | null = null
  for (const seg of segments) {
    try {
      const span = doc.createElement('span')
      if (annotation.type === 'underline') {
        span.className = 'quarn-underline'
        if (color.border) {
          span.style.textDecorationColor = color.border
          span.style.setProperty('--print-border', color.border)
        }
      } else {
        span.className = 'quarn-highlight'
        if (color.bg) {
          span.style.background = color.bg
          if (color.printBg) span.style.setProperty('--print-bg', color.printBg)
        }
      }
      if (annotation.id) {
        span.setAttribute('data-annotation-id', annotation.id)
        span.style.cursor = 'pointer'
        span.title = 'Click to remove'
      }
      const range = doc.createRange()
      range.setStart(seg.node, seg.start)
      range.setEnd(seg.node, seg.end)
      range.surroundContents(span)
      last = span
    } catch (err) {
      console.warn('[annotationEngine] segment injection failed:', err)
    }
  }
  if (!last) return false
  const note = annotation.noteText?.trim() ?? ''
  if (annotation.type === 'note' && note) {
    const marker = doc.createElement('span')
    marker.setAttribute('data-annotation-skip', '')
    if (annotation.noteIndex) {
      marker.className = 'quarn-note-marker'
      marker.textContent = String(annotation.noteIndex)
      if (color.border) marker.style.background = color.border
    } else {
      marker.className = 'quarn-note'
      marker.textContent = note
      if (color.border) {
        marker.style.borderColor = color.border
        marker.style.color = color.border
        marker.style.setProperty('--print-border', color.border)
      }
    }
    if (annotation.id) {
      marker.setAttribute('data-note-for', annotation.id)
      marker.style.cursor = 'pointer'
      marker.title = annotation.noteIndex ? 'Click to view or edit this note' : 'Click to remove'
    }
    last.after(marker)
  }
  return true
}

export function removeAnnotation(root: Element, id: string): void {
  const key = CSS.escape(id)
  for (const el of root.querySelectorAll(`[data-annotation-id="${key}"]`)) {
    const parent = el.parentNode
    if (!parent) continue
    while (el.firstChild) parent.insertBefore(el.firstChild, el)
    parent.removeChild(el)
    parent.normalize()
  }
  for (const el of root.querySelectorAll(`[data-note-for="${key}"]`)) el.remove()
}

let idCounter = 0

function randomBase36(n: number): string {
  return Math.random()
    .toString(36)
    .slice(2, 2 + n)
}

export function newAnnotationId(): string {
  idCounter += 1
  return `${Date.now().toString(36)}-${idCounter}-${randomBase36(6)}`
}

export function hashText(text: string): string {
  return (djb2(text) >>> 0).toString(36)
}

export function createAnchor(text: string, start: number, end: number): Anchor {
  const s = text.slice(start, end)
  return {
    head: s.slice(0, 64),
    tail: s.slice(-64),
    length: s.length,
    prefix: text.slice(Math.max(0, start - 32), start),
    suffix: text.slice(end, end + 32),
  }
}

function fits(text: string, p: number, a: Anchor): boolean {
  const s = text.slice(p, p + a.length)
  return s.length === a.length && s.startsWith(a.head) && s.endsWith(a.tail)
}

export function reanchorAnnotation(
  text: string,
  annotation: Pick<Annotation, 'start' | 'end' | 'anchor'>,
): { start: number; end: number } | null {
  const a = annotation.anchor
  if (!a || !a.head) return { start: annotation.start, end: annotation.end }
  if (fits(text, annotation.start, a)) return { start: annotation.start, end: annotation.start + a.length }
  const candidates: number[] = []
  for (let at = text.indexOf(a.head, 0); at >= 0 && candidates.length < 64; at = text.indexOf(a.head, at + 1)) {
    if (fits(text, at, a)) candidates.push(at)
  }
  if (candidates.length === 0) return null
  let best = candidates[0]
  let bestScore = -Infinity
  for (const p of candidates) {
    let score = 1 / (1 + Math.abs(p - annotation.start))
    if (a.prefix && text.slice(Math.max(0, p - a.prefix.length), p) === a.prefix) score += 2
    if (a.suffix && text.slice(p + a.length, p + a.length + a.suffix.length) === a.suffix) score += 2
    if (score > bestScore) {
      best = p
      bestScore = score
    }
  }
  return { start: best, end: best + a.length }
}

/** The selection's range in the visible text, shrunk to non-space ends; null when nothing is left. */
export function selectionRange(
  root: Element,
  text: string,
  a: { node: Node | null; offset: number },
  b: { node: Node | null; offset: number },
): { start: number; end: number } | null {
  const x = textOffsetAt(root, a.node, a.offset)
  const y = textOffsetAt(root, b.node, b.offset)
  if (x < 0 || y < 0) return null
  let start = Math.min(x, y)
  let end = Math.max(x, y)
  while (start < end && /\s/.test(text[start])) start++
  while (end > start && /\s/.test(text[end - 1])) end--
  return end > start ? { start, end } : null
}

/**
 * The creation procedure over a DOM range of `root`: the range in the visible text shrunk to its
 * non-space ends, the record with a new id, the colour, the trimmed note text for a note and its
 * anchor. Null when nothing is left of the range, or for a note without text.
 */
export function annotationFromRange(
  root: Element,
  range: Range,
  type: AnnotationType,
  color: AnnotationColor,
  noteText = '',
): Annotation | null {
  const note = noteText.trim()
  if (type === 'note' && !note) return null
  const text = visibleText(root)
  const span = selectionRange(
    root,
    text,
    { node: range.startContainer, offset: range.startOffset },
    { node: range.endContainer, offset: range.endOffset },
  )
  if (!span) return null
  return {
    id: newAnnotationId(),
    ...span,
    type,
    color,
    ...(type === 'note' ? { noteText: note } : {}),
    anchor: createAnchor(text, span.start, span.end),
  }
}
