// The rendered note: the library's Markdown pipeline with the notes extensions, task boxes and
// image widths that rewrite the text, links that never leave the page, and the surface for text
// annotations and drawings.

import {
  Children,
  forwardRef,
  isValidElement,
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type HTMLAttributes,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from 'react'
import Markdown, { type Components } from 'react-markdown'
import { useMediaQuery } from '@/core/mediaQuery'
import { CodeTabs, NoteCodeBlock, PreBlock, isMermaidClass } from '@/content'
import {
  annotationColors,
  applyAnnotation,
  createAnchor,
  hashText,
  newAnnotationId,
  reanchorAnnotation,
  removeAnnotation,
  selectionRange,
  visibleText,
  type Annotation,
  type AnnotationColor,
  type AnnotationType,
} from './annotationEngine'
import { DrawingLayer } from './DrawingLayer'
import type { DrawingTool } from './drawingGeometry'
import { noteMarkdownOptions } from './previewPlugins'
import type { NoteAnnotations } from './useNoteAnnotations'
import { displayImageSrc } from './userNotes'

export const EMPTY_NOTE_TEXT = '_This note is empty. Click **Edit** to start writing._'
export const IMAGE_WIDTHS = [
  ['S', 240],
  ['M', 420],
  ['L', 640],
] as const

export interface NotePreviewHandle {
  applyMark: (type: AnnotationType, noteText?: string) => boolean
  clearSelection: () => void
  scrollElement: () => HTMLElement | null
  scrollToHeading: (id: string) => boolean
}

export interface NotePreviewProps {
  path: string
  text: string
  store: NoteAnnotations
  tool: DrawingTool | null
  drawColor: string
  drawWidth: number
  markColor: AnnotationColor
  selectedDrawing: string | null
  setSelectedDrawing: (id: string | null) => void
  zoom: number
  onFollowLink: (target: string) => void
  onOutsideLink: (url: string) => void
  onBrowserLink: (url: string) => void
  onToggleTask: (index: number, done: boolean) => void
  onImageWidth: (index: number, width: number | null) => void
  onSelectionChange: (selected: boolean) => void
  onScroll?: (el: HTMLElement) => void
  keepSelection?: boolean
}

function NotePre({ children, node, ...props }: HTMLAttributes<HTMLPreElement> & { node?: unknown }) {
  const first = Children.toArray(children)[0] as ReactNode
  if (isValidElement<{ className?: string; children?: ReactNode }>(first)) {
    if (isMermaidClass(first.props.className)) return <PreBlock node={node}>{children}</PreBlock>
    return <NoteCodeBlock codeChild={first as never} preProps={props} />
  }
  return <pre {...props}>{children}</pre>
}

const components = {
  pre: NotePre,
  codetabs: CodeTabs,
  img: ({ src, node: _n, ...p }: HTMLAttributes<HTMLImageElement> & { src?: string; node?: unknown }) => (
    <img {...p} src={displayImageSrc(typeof src === 'string' ? src : '')} />
  ),
} as unknown as Components

// The tree is rebuilt only when its key changes, so placed annotation spans survive other renders.
const RenderedNote = memo(
  function RenderedNote({ text }: { renderKey: string; text: string }) {
    return (
      <Markdown {...noteMarkdownOptions} components={components}>
        {text.trim() ? text : EMPTY_NOTE_TEXT}
      </Markdown>
    )
  },
  (a, b) => a.renderKey === b.renderKey,
)

const EXCLUDED = '[data-annotation-skip], .katex-mathml, input, [data-popover], #annotation-toolbar'

type Popover =
  | { kind: 'note'; id: string; top: number; left: number; text: string }
  | { kind: 'mark'; id: string; top: number; left: number }
  | { kind: 'image'; index: number; top: number; left: number }
  | null

function noteIndexFor(items: Annotation[], start: number): number {
  return 1 + items.filter((a) => a.type === 'note' && a.start < start).length
}

export const NotePreview = forwardRef<NotePreviewHandle, NotePreviewProps>(function NotePreview(props, ref) {
  const { path, text, store, zoom } = props
  const scroller = useRef<HTMLDivElement>(null)
  const root = useRef<HTMLDivElement>(null)
  const placed = useRef<{ key: string; ids: Set<string> }>({ key: '', ids: new Set() })
  const savedRange = useRef<Range | null>(null)
  const [size, setSize] = useState({ width: 800, height: 600 })
  const [popover, setPopover] = useState<Popover>(null)
  // Room below the last line so that it can be scrolled up to reading height.
  const bottomRoom = useMediaQuery('(max-width: 699.98px)') ? '30vh' : '32vh'
  const renderKey = `${path}:${hashText(text)}:${store.epoch}`
  const callbacks = useRef(props)
  useLayoutEffect(() => {
    callbacks.current = props
  })

  // Places the stored annotations that are not on the page yet; those that no longer fit go.
  useLayoutEffect(() => {
    const el = root.current
    if (!el || !store.hydrated) return
    if (placed.current.key !== renderKey) placed.current = { key: renderKey, ids: new Set() }
    const live = new Set(store.items.map((a) => a.id))
    for (const id of [...placed.current.ids]) {
      if (!live.has(id)) {
        removeAnnotation(el, id)
        placed.current.ids.delete(id)
      }
    }
    const notes = store.items.filter((a) => a.type === 'note').sort((a, b) => a.start - b.start)
    const numbers = new Map(notes.map((a, i) => [a.id, i + 1]))
    const visible = visibleText(el)
    for (const a of store.items) {
      if (placed.current.ids.has(a.id)) continue
      const range = reanchorAnnotation(visible, a)
      if (!range || !applyAnnotation(el, { ...a, ...range, noteIndex: numbers.get(a.id) })) {
        store.remove(a.id, { skipHistory: true })
        continue
      }
      placed.current.ids.add(a.id)
    }
    for (const marker of el.querySelectorAll<HTMLElement>('.quarn-note-marker[data-note-for]')) {
      const n = numbers.get(marker.getAttribute('data-note-for') ?? '')
      if (n) marker.textContent = String(n)
    }
  })

  useEffect(() => {
    const el = root.current
    if (!el) return
    const measure = () => setSize({ width: el.offsetWidth, height: el.offsetHeight })
    measure()
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure)
    ro?.observe(el)
    return () => ro?.disconnect()
  }, [])

  // Text selection inside the rendered note (never while a drawing tool is active).
  useEffect(() => {
    const onSelect = () => {
      const el = root.current
      const sel = window.getSelection()
      const ok =
        !callbacks.current.tool &&
        !!el &&
        !!sel &&
        sel.rangeCount > 0 &&
        !sel.isCollapsed &&
        [sel.anchorNode, sel.focusNode].every(
          (n) => n && el.contains(n) && !(n instanceof Element ? n : n.parentElement)?.closest(EXCLUDED),
        )
      if (ok) savedRange.current = sel!.getRangeAt(0).cloneRange()
      else if (!callbacks.current.keepSelection) savedRange.current = null
      callbacks.current.onSelectionChange(!!savedRange.current)
    }
    document.addEventListener('selectionchange', onSelect)
    return () => document.removeEventListener('selectionchange', onSelect)
  }, [])

  useEffect(() => {
    const close = () => setPopover(null)
    window.addEventListener('resize', close)
    return () => window.removeEventListener('resize', close)
  }, [])

  const clearSelection = useCallback(() => {
    savedRange.current = null
    window.getSelection()?.removeAllRanges()
    callbacks.current.onSelectionChange(false)
  }, [])

  useImperativeHandle(ref, () => ({
    applyMark(type, noteText) {
      const el = root.current
      const range = savedRange.current
      if (!el || !range || !store.hydrated) return false
      const note = noteText?.trim() ?? ''
      if (type === 'note' && !note) return false
      const visible = visibleText(el)
      const span = selectionRange(
        el,
        visible,
        { node: range.startContainer, offset: range.startOffset },
        { node: range.endContainer, offset: range.endOffset },
      )
      if (!span) return false
      const a: Annotation = {
        id: newAnnotationId(),
        ...span,
        type,
        color: callbacks.current.markColor ?? annotationColors[0],
        ...(type === 'note' ? { noteText: note } : {}),
        anchor: createAnchor(visible, span.start, span.end),
      }
      const ok = applyAnnotation(el, {
        ...a,
        noteIndex: type === 'note' ? noteIndexFor(store.items, a.start) : undefined,
      })
      if (ok) {
        placed.current.ids.add(a.id)
        store.add(a)
      }
      clearSelection()
      return ok
    },
    clearSelection,
    scrollElement: () => scroller.current,
    scrollToHeading(id) {
      const h = root.current?.querySelector<HTMLElement>(`[id="${CSS.escape(id)}"]`)
      if (!h || !scroller.current) return false
      scroller.current.scrollTo({ top: h.offsetTop * zoom, behavior: 'smooth' })
      return true
    },
  }))

  const onClick = (e: ReactMouseEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement
    const el = root.current!
    const at = (node: HTMLElement) => {
      const r = node.getBoundingClientRect()
      const box = scroller.current!.getBoundingClientRect()
      return { top: r.bottom - box.top + scroller.current!.scrollTop + 4, left: r.left - box.left }
    }
    if (target instanceof HTMLInputElement && target.type === 'checkbox') {
      const index = Number(target.getAttribute('data-task-index'))
      if (Number.isFinite(index)) callbacks.current.onToggleTask(index, target.checked)
      return
    }
    const marker = target.closest<HTMLElement>('[data-note-for]')
    if (marker) {
      const id = marker.getAttribute('data-note-for')!
      const a = store.items.find((x) => x.id === id)
      setPopover({ kind: 'note', id, text: a?.noteText ?? '', ...at(marker) })
      return
    }
    const mark = target.closest<HTMLElement>('[data-annotation-id]')
    if (mark && !props.tool) {
      setPopover({ kind: 'mark', id: mark.getAttribute('data-annotation-id')!, ...at(mark) })
      return
    }
    if (target instanceof HTMLImageElement && target.classList.contains('nb-img')) {
      const index = [...el.querySelectorAll('img.nb-img')].indexOf(target)
      setPopover({ kind: 'image', index, ...at(target) })
      return
    }
    const link = target.closest<HTMLAnchorElement>('a')
    if (link) {
      e.preventDefault()
      const noteLink = link.getAttribute('data-note-link')
      const href = link.getAttribute('href') ?? ''
      if (noteLink !== null) callbacks.current.onFollowLink(noteLink)
      else if (/^https?:/i.test(href)) callbacks.current.onOutsideLink(href)
      else if (/^(mailto|tel):/i.test(href)) callbacks.current.onBrowserLink(href)
      else if (href.startsWith('#')) {
        const id = decodeURIComponent(href.slice(1))
        const dest =
          el.querySelector<HTMLElement>(`[id="${CSS.escape(`user-content-${id}`)}"]`) ??
          el.querySelector<HTMLElement>(`[id="${CSS.escape(id)}"]`)
        const box = scroller.current
        if (dest && box) {
          const top = box.scrollTop + dest.getBoundingClientRect().top - box.getBoundingClientRect().top
          box.scrollTo({ top, behavior: 'smooth' })
        }
      }
      return
    }
    setPopover(null)
  }

  const saveNote = (id: string, value: string) => {
    if (value.trim()) store.update(id, { noteText: value.trim() })
    else store.remove(id)
    if (!value.trim()) removeAnnotation(root.current!, id)
    else {
      // the marker's text shows the number; the note itself lives in the side file
    }
    setPopover(null)
  }

  return (
    <div
      ref={scroller}
      className="note-preview relative h-full min-h-0 overflow-auto"
      data-testid="note-preview"
      onScroll={(e) => {
        setPopover(null)
        props.onScroll?.(e.currentTarget)
      }}
    >
      <div
        className="relative mx-auto"
        style={{ maxWidth: '60rem', zoom: zoom === 1 ? undefined : zoom, paddingBottom: bottomRoom }}
      >
        <div ref={root} className="md-note note-body relative px-6 py-5" onClick={onClick} data-note-root="">
          <RenderedNote key={renderKey} renderKey={renderKey} text={text} />
        </div>
        <DrawingLayer
          drawings={store.drawings}
          setDrawings={store.setDrawings}
          begin={store.begin}
          tool={props.tool}
          color={props.drawColor}
          width={props.drawWidth}
          selected={props.selectedDrawing}
          setSelected={props.setSelectedDrawing}
          size={size}
          zoom={zoom}
          disabled={!store.hydrated}
        />
      </div>
      {popover && (
        <div
          data-popover=""
          data-annotation-delete-popover=""
          className="absolute z-30 rounded-lg border border-[var(--border)] bg-[var(--surface)] p-2 text-sm shadow-lg"
          style={{ top: popover.top, left: Math.max(8, popover.left) }}
          onClick={(e) => e.stopPropagation()}
        >
          {popover.kind === 'note' && (
            <NoteEditPopover
              text={popover.text}
              onSave={(v) => saveNote(popover.id, v)}
              onDelete={() => saveNote(popover.id, '')}
              onClose={() => setPopover(null)}
            />
          )}
          {popover.kind === 'mark' && (
            <button
              type="button"
              className="rounded px-2 py-1 hover:bg-[var(--surface-2)]"
              onClick={() => {
                store.remove(popover.id)
                removeAnnotation(root.current!, popover.id)
                setPopover(null)
              }}
            >
              Remove
            </button>
          )}
          {popover.kind === 'image' && (
            <div className="flex items-center gap-1">
              <span className="mr-1 text-xs opacity-70">Width</span>
              {IMAGE_WIDTHS.map(([label, px]) => (
                <button
                  key={label}
                  type="button"
                  title={`${px}px wide`}
                  className="rounded px-2 py-0.5 hover:bg-[var(--surface-2)]"
                  onClick={() => {
                    props.onImageWidth(popover.index, px)
                    setPopover(null)
                  }}
                >
                  {label}
                </button>
              ))}
              <button
                type="button"
                title="Reset to the image's natural size"
                className="rounded px-2 py-0.5 hover:bg-[var(--surface-2)]"
                onClick={() => {
                  props.onImageWidth(popover.index, null)
                  setPopover(null)
                }}
              >
                Full
              </button>
            </div>
          )}
        </div>
      )}
    </div>
  )
})

function NoteEditPopover(props: {
  text: string
  onSave: (v: string) => void
  onDelete: () => void
  onClose: () => void
}) {
  const [value, setValue] = useState(props.text)
  return (
    <div className="flex w-64 flex-col gap-2">
      <input
        autoFocus
        value={value}
        placeholder="Add a short note…"
        className="rounded border border-[var(--border)] bg-transparent px-2 py-1"
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation()
          if (e.key === 'Enter') props.onSave(value)
          if (e.key === 'Escape') props.onClose()
        }}
      />
      <div className="flex justify-between">
        <button type="button" className="text-red-600" onClick={props.onDelete}>
          Delete note
        </button>
        <button type="button" className="font-medium" onClick={() => props.onSave(value)}>
          Save
        </button>
      </div>
    </div>
  )
}
