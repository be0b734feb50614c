// The editor of canvas documents: a pannable, zoomable SVG board with drawing tools, selection,
// snapping, text editing, images and templates. It keeps no copy of the document: every change
// goes back whole to the workspace, which stores it and hands the parsed text back. What the
// tools and keys do is the action table's; what the pointer does is the pointer machine's; this
// component holds their state, feeds them events and applies the changes they answer.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { useShortcuts } from '@/core/shortcuts'
import { displayImageSrc, saveAsset } from '../userNotes'
import {
  canvasAction,
  canvasShortcuts,
  initialUi,
  labelOf,
  performAction,
  withAny,
  type ActionEnv,
  type CanvasChange,
  type CanvasState,
  type CanvasUi,
} from './canvasActions'
import { cursorOf } from './canvasCursors'
import {
  newCanvasId,
  textStyleOf,
  type CanvasDocument,
  type CanvasElement,
  type CanvasView,
  type TextStyle,
} from './canvasDocument'
import { ArrowHeads, BoxElement, ElementsLayer, PathElement } from './CanvasElements'
import * as m from './canvasModel'
import { CropFrame, Guides, Marquee, PolylinePreview, SelectionMarks, TextEditor } from './CanvasOverlay'
import {
  doubleClick,
  press,
  previewOf,
  release,
  step,
  type Drag,
  type PointerAt,
  type PointerResult,
} from './canvasPointer'
import { StyleBar } from './CanvasStyleBar'
import { CanvasToolbar, CanvasZoom } from './CanvasToolbar'
import { useInView, type SurfaceSize } from './canvasVisibility'

export interface NotesCanvasProps {
  doc: CanvasDocument
  /** The whole changed document. */
  onChange: (doc: CanvasDocument) => void
  onDirty?: () => void
}

const CONNECT_HINT = 'Click a second shape to connect. Esc to cancel.'
const POLYLINE_HINT = 'Click to add points — Enter to finish, Esc to cancel.'
const CROP_HINT = 'Drag the box to choose the crop area'

const SHORTCUTS = canvasShortcuts()

const isTyping = (t: EventTarget | null) =>
  t instanceof HTMLElement && (t.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(t.tagName))

export function NotesCanvas({ doc, onChange, onDirty }: NotesCanvasProps) {
  const [ui, setUi] = useState<CanvasUi>(initialUi)
  const [view, setView] = useState<CanvasView>(() => viewOf(doc.view))
  const [history, setHistory] = useState<m.History>(m.emptyHistory)
  const [drag, setDragState] = useState<Drag | null>(null)
  const [editing, setEditing] = useState<string | null>(null)
  const [editText, setEditText] = useState('')
  const [space, setSpace] = useState(false)
  // the gesture as last stepped, for pointer events that come before the next render
  const dragRef = useRef<Drag | null>(null)
  const setDrag = (d: Drag | null) => {
    dragRef.current = d
    setDragState(d)
  }
  const surface = useRef<HTMLDivElement>(null)
  // The board's size on screen: before it is measured (the first render, whose layout effect
  // measures it before anything is painted) nothing is drawn; a board without a size (not laid
  // out) draws every element.
  const [size, setSize] = useState<SurfaceSize | null | undefined>(undefined)
  useLayoutEffect(() => {
    const el = surface.current
    if (!el) return
    const measure = () => {
      const r = el.getBoundingClientRect()
      const next = r.width > 0 && r.height > 0 ? { w: r.width, h: r.height } : null
      setSize((s) => (s && next && s.w === next.w && s.h === next.h ? s : next))
    }
    measure()
    const watch = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null
    watch?.observe(el)
    window.addEventListener('resize', measure)
    return () => {
      watch?.disconnect()
      window.removeEventListener('resize', measure)
    }
  }, [])
  const fileInput = useRef<HTMLInputElement>(null)
  const styleBar = useRef<HTMLDivElement>(null)
  // The style bar stays inside the board near its right edge.
  useLayoutEffect(() => {
    const bar = styleBar.current
    const box = surface.current
    if (!bar || !box) return
    const wanted = Number.parseFloat(bar.dataset.left ?? '8')
    bar.style.left = `${Math.max(8, Math.min(wanted, box.clientWidth - bar.offsetWidth - 8))}px`
  })
  // The document as last handed out, so that quick successive changes build on each other.
  const docRef = useRef(doc)
  const viewRef = useRef(view)
  useLayoutEffect(() => {
    docRef.current = doc
    viewRef.current = view
  })

  const current = (): m.Scene => ({ elements: docRef.current.elements, connectors: docRef.current.connectors })

  const emit = useCallback(
    (next: CanvasDocument) => {
      docRef.current = next
      onChange(next)
      onDirty?.()
    },
    [onChange, onDirty],
  )

  /** One change: the state before goes into the history; the document goes to the workspace. */
  const commit = useCallback(
    (next: m.Scene, before?: m.Scene) => {
      const cur = docRef.current
      setHistory((h) => m.record(h, before ?? { elements: cur.elements, connectors: cur.connectors }))
      emit({ ...cur, elements: next.elements, connectors: next.connectors })
    },
    [emit],
  )

  // The view goes into the document once it has settled.
  const emitRef = useRef(emit)
  useLayoutEffect(() => {
    emitRef.current = emit
  })
  useEffect(() => {
    const t = setTimeout(() => {
      const v = docRef.current.view
      if (v.x !== view.x || v.y !== view.y || v.scale !== view.scale) emitRef.current({ ...docRef.current, view })
    }, m.VIEW_WRITE_MS)
    return () => clearTimeout(t)
  }, [view])

  const surfacePoint = (e: { clientX: number; clientY: number }) => {
    const r = surface.current!.getBoundingClientRect()
    return { x: e.clientX - r.left, y: e.clientY - r.top }
  }
  const pointerAt = (e: { clientX: number; clientY: number }): PointerAt => ({
    at: m.toWorld(viewRef.current, surfacePoint(e)),
    client: { x: e.clientX, y: e.clientY },
  })
  const env = (): ActionEnv => {
    const r = surface.current?.getBoundingClientRect()
    return { size: { w: r?.width || 800, h: r?.height || 600 }, makeId: newCanvasId }
  }

  /** The state as an event finds it: the document as last handed out, not as last drawn. */
  const live = (): CanvasState => ({ ...ui, scene: current(), history, view: viewRef.current, space })

  const apply = (c: CanvasChange) => {
    const patch = c.ui
    if (patch) setUi((u) => ({ ...u, ...patch }))
    if (c.restore) {
      setHistory(c.restore.history)
      emit({ ...docRef.current, ...c.restore.scene })
    }
    if (c.commit) commit(c.commit, c.before)
    if (c.view) setView(c.view)
    if (c.request === 'image-file') fileInput.current?.click()
  }
  const run = (name: string) => apply(performAction(canvasAction(name), live(), env()))
  const closeMenu = useCallback(() => setUi((u) => (u.menu ? { ...u, menu: null } : u)), [])
  // The toolbar's callbacks stay the same from render to render, so that a pan or a zoom, which
  // changes nothing the toolbar shows but the zoom, does not draw it again.
  const runRef = useRef(run)
  useLayoutEffect(() => {
    runRef.current = run
  })
  const runAction = useCallback((name: string) => runRef.current(name), [])

  // --- images ----------------------------------------------------------------------------------

  const addImages = async (files: File[]) => {
    const { size } = env()
    const centre = m.toWorld(viewRef.current, { x: size.w / 2, y: size.h / 2 })
    const made: CanvasElement[] = []
    for (const [i, file] of files.entries()) {
      try {
        const bytes = new Uint8Array(await file.arrayBuffer())
        const src = await saveAsset(file.name || pastedImageName(), bytes)
        const [nw, nh] = await naturalSize(displayImageSrc(src))
        const b = m.imageBox(nw, nh, { x: centre.x + 24 * i, y: centre.y + 24 * i })
        made.push({
          id: newCanvasId(),
          kind: 'image',
          ...b,
          src,
          naturalW: nw,
          naturalH: nh,
          rotation: 0,
          flipX: false,
          flipY: false,
          crop: null,
        })
      } catch (err) {
        console.warn('[NotesCanvas] image add failed:', err)
      }
    }
    if (made.length === 0) return
    const cur = docRef.current
    commit({ elements: [...cur.elements, ...made], connectors: cur.connectors })
    setUi((u) => ({ ...u, selected: made.map((e) => e.id) }))
  }
  const addImagesRef = useRef(addImages)
  useLayoutEffect(() => {
    addImagesRef.current = addImages
  })
  const onImages = useCallback((files: File[]) => void addImagesRef.current(files), [])

  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      if (isTyping(e.target)) return
      const files = [...(e.clipboardData?.files ?? [])].filter((f) => f.type.startsWith('image/'))
      if (files.length === 0) return
      e.preventDefault()
      void addImagesRef.current(files)
    }
    window.addEventListener('paste', onPaste)
    return () => window.removeEventListener('paste', onPaste)
  }, [])

  // --- text ------------------------------------------------------------------------------------

  // Set at once, so that the press that ends an edit and the field's blur end it only once.
  const editingRef = useRef<string | null>(null)
  const openEditor = (el: CanvasElement) => {
    editingRef.current = el.id
    setEditing(el.id)
    setEditText(el.text ?? '')
  }
  const endEdit = () => {
    const id = editingRef.current
    if (!id) return
    editingRef.current = null
    setEditing(null)
    const now = current()
    const el = now.elements.find((e) => e.id === id)
    if (!el) return
    const dropped = (el.kind === 'text' || el.kind === 'sticky') && editText.trim() === ''
    if ((el.text ?? '') === editText && !dropped) return
    commit(m.finishText(now, id, editText))
    if (dropped) setUi((u) => ({ ...u, selected: u.selected.filter((x) => x !== id) }))
  }
  const styleText = (p: Partial<TextStyle>) => {
    if (!editing) return
    const now = current()
    commit({
      ...now,
      elements: now.elements.map((e) =>
        e.id === editing ? { ...e, text: editText, textStyle: { ...textStyleOf(e), ...p } } : e,
      ),
    })
  }

  // --- keyboard --------------------------------------------------------------------------------

  // Space held turns a press into a pan, with any modifier as well; its release is a keyup, which
  // the shortcuts do not hear.
  useShortcuts(
    [
      { keys: withAny(' ', 'Alt', 'Mod'), run: () => setSpace(true) },
      ...SHORTCUTS.map(({ action, ...keys }) => ({ ...keys, run: () => run(action) })),
    ],
    {
      phase: 'capture',
    },
  )
  useEffect(() => {
    const up = (e: KeyboardEvent) => e.key === ' ' && setSpace(false)
    window.addEventListener('keyup', up)
    return () => window.removeEventListener('keyup', up)
  }, [])

  // --- pointer ---------------------------------------------------------------------------------

  const onWheel = (e: WheelEvent) => {
    e.preventDefault()
    if (e.ctrlKey || e.metaKey) {
      const anchor = surfacePoint(e)
      setView((v) => m.zoomAt(v, e.deltaY < 0 ? m.WHEEL_FACTOR : 1 / m.WHEEL_FACTOR, anchor))
    } else setView((v) => ({ ...v, x: v.x - e.deltaX, y: v.y - e.deltaY }))
  }
  const wheelRef = useRef(onWheel)
  useLayoutEffect(() => {
    wheelRef.current = onWheel
  })
  useEffect(() => {
    const el = surface.current
    if (!el) return
    const h = (e: WheelEvent) => wheelRef.current(e)
    el.addEventListener('wheel', h, { passive: false })
    return () => el.removeEventListener('wheel', h)
  }, [])

  const applyPointer = (r: PointerResult) => {
    setDrag(r.drag)
    apply(r)
    if (r.edit) openEditor(r.edit)
  }
  const onPointerDown = (e: React.PointerEvent) => {
    if (editing) endEdit()
    closeMenu()
    const handle = (e.target as Element).closest('[data-handle]')?.getAttribute('data-handle') ?? null
    surface.current?.setPointerCapture?.(e.pointerId)
    const at = pointerAt(e)
    applyPointer(press(live(), { ...at, button: e.button, shift: e.shiftKey, alt: e.altKey, handle }, newCanvasId))
  }
  const onPointerMove = (e: React.PointerEvent) => {
    const d = dragRef.current
    if (d) applyPointer(step(d, live(), pointerAt(e)))
  }
  const onPointerUp = () => {
    const d = dragRef.current
    setDrag(null)
    if (d) apply(release(d, live()))
  }
  const onDoubleClick = (e: React.MouseEvent) => applyPointer(doubleClick(live(), pointerAt(e).at))

  // --- drawing ---------------------------------------------------------------------------------

  const shown: CanvasState = {
    ...ui,
    scene: { elements: doc.elements, connectors: doc.connectors },
    history,
    view,
    space,
  }
  const { draft, guides, marquee, drawing, panning } = previewOf(drag)
  const elements = draft ?? doc.elements
  const { byId, inView } = useInView(elements, doc.connectors, view, size, ui.selected)
  const editingEl = editing ? doc.elements.find((e) => e.id === editing) : null
  const hint = ui.pending ? CONNECT_HINT : ui.tool === 'polyline' ? POLYLINE_HINT : null
  const gridStep = m.GRID * view.scale

  return (
    <div className="notes-canvas flex h-full min-h-0 flex-col" data-testid="notes-canvas">
      {/* One row at every width, so the board never moves when a selection adds its tools. */}
      <CanvasZoom.Provider value={view.scale}>
        <CanvasToolbar state={shown} run={runAction} closeMenu={closeMenu} fileInput={fileInput} onImages={onImages} />
      </CanvasZoom.Provider>
      <div
        ref={surface}
        className="relative min-h-0 flex-1 touch-none overflow-hidden bg-[var(--surface)] select-none"
        style={{
          cursor: cursorOf(ui.tool, space, panning),
          backgroundImage: ui.gridOn
            ? 'radial-gradient(circle, color-mix(in srgb, var(--text-soft) 45%, transparent) 1px, transparent 1.2px)'
            : undefined,
          backgroundSize: ui.gridOn ? `${gridStep}px ${gridStep}px` : undefined,
          backgroundPosition: ui.gridOn ? `${view.x - gridStep / 2}px ${view.y - gridStep / 2}px` : undefined,
        }}
        data-testid="canvas-surface"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onDoubleClick={onDoubleClick}
        // a press on the board must not take the focus from the text being edited before the
        // press itself ends that edit, nor start a text selection
        onMouseDown={(e) => {
          if (!(e.target instanceof Element && e.target.closest('textarea, select'))) e.preventDefault()
        }}
        onContextMenu={(e) => e.preventDefault()}
      >
        <svg className="absolute inset-0 h-full w-full" data-testid="canvas-svg">
          <ArrowHeads />
          <g transform={`translate(${view.x} ${view.y}) scale(${view.scale})`}>
            <ElementsLayer
              elements={inView.elements}
              connectors={inView.connectors}
              byId={byId}
              selected={ui.selected}
              selectedConnector={ui.selectedConnector}
              editing={editing}
              between={
                <>
                  {drawing && (drawing.kind === 'stroke' || drawing.kind === 'line') && (
                    <PathElement el={drawing} selected={false} />
                  )}
                  {ui.polyline && <PolylinePreview points={ui.polyline} color={ui.color} />}
                  <Guides guides={guides} scale={view.scale} />
                </>
              }
            />
            {drawing && drawing.kind === 'shape' && (
              <BoxElement el={m.normaliseShape(drawing) ?? drawing} selected={false} editing={false} />
            )}
            <SelectionMarks elements={elements} selected={ui.selected} scale={view.scale} />
            {editingEl && (
              <TextEditor el={editingEl} text={editText} styleBar={styleBar} onText={setEditText} onEnd={endEdit} />
            )}
            {marquee && <Marquee box={marquee} scale={view.scale} />}
            {ui.cropBox && <CropFrame box={ui.cropBox.box} scale={view.scale} />}
          </g>
        </svg>
        {editingEl && (editingEl.kind === 'text' || editingEl.kind === 'sticky') && (
          <StyleBar
            ref={styleBar}
            style={textStyleOf(editingEl)}
            left={view.x + (editingEl.x ?? 0) * view.scale}
            top={Math.max(8, view.y + (editingEl.y ?? 0) * view.scale - 44)}
            onStyle={styleText}
          />
        )}
        {hint && (
          <div className="pointer-events-none absolute bottom-3 left-1/2 -translate-x-1/2 rounded-full bg-[var(--surface-2)] px-3 py-1 text-xs shadow">
            {hint}
          </div>
        )}
        {ui.cropBox && (
          <div
            className="absolute left-1/2 top-3 flex -translate-x-1/2 items-center gap-2 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-1.5 text-xs shadow"
            onPointerDown={(e) => e.stopPropagation()}
          >
            <span>{CROP_HINT}</span>
            <button
              type="button"
              className="rounded bg-[var(--blue-fill)] px-2 py-0.5 text-white"
              onClick={() => run('crop:apply')}
            >
              {labelOf(canvasAction('crop:apply'), shown)}
            </button>
            <button
              type="button"
              className="rounded border border-[var(--line)] px-2 py-0.5"
              onClick={() => run('crop:cancel')}
            >
              {labelOf(canvasAction('crop:cancel'), shown)}
            </button>
          </div>
        )}
      </div>
    </div>
  )
}

const num = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d)
/** A stored view with numbers where it has none. */
const viewOf = (v: CanvasView): CanvasView => ({ x: num(v.x, 0), y: num(v.y, 0), scale: m.clampScale(num(v.scale, 1)) })
const pastedImageName = () => `canvas-${Date.now()}.png`
function naturalSize(src: string): Promise<[number, number]> {
  return new Promise((resolve) => {
    const img = new Image()
    const fallback = () => resolve([320, 220])
    const t = setTimeout(fallback, 5000)
    img.onload = () => {
      clearTimeout(t)
      if (img.naturalWidth > 0 && img.naturalHeight > 0) resolve([img.naturalWidth, img.naturalHeight])
      else fallback()
    }
    img.onerror = () => {
      clearTimeout(t)
      fallback()
    }
    img.src = src
  })
}
