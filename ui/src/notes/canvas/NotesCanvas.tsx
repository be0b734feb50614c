// The editor of canvas documents: a pannable, zoomable SVG board with drawing tools, selection,
// snapping, text editing, images and templates. It keeps no copy of the document: every change
// goes back whole to the workspace, which stores it and hands the parsed text back.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react'
import {
  ArrowLeftRight,
  ArrowRight,
  BringToFront,
  Cable,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  Copy,
  Crop as CropIcon,
  Eraser,
  EyeOff,
  Grid3x3,
  Group,
  Hand,
  Highlighter,
  ImagePlus,
  LayoutTemplate,
  Lock,
  LockOpen,
  Magnet,
  Maximize,
  Minus,
  MousePointer2,
  Paintbrush,
  Pencil,
  PenTool,
  Redo2,
  SendToBack,
  Shapes,
  Spline,
  Square,
  SquareDashed,
  StickyNote,
  Trash,
  Type,
  Undo2,
  Ungroup,
  Waypoints,
  ZoomIn,
  ZoomOut,
  Grid2x2Check,
  AlignStartVertical,
} from 'lucide-react'
import { drawingColors, smoothPath } from '../drawingGeometry'
import { displayImageSrc, saveAsset } from '../userNotes'
import { SHAPE_CURSOR, toolCursor, type CursorTool } from './canvasCursors'
import {
  boxOf,
  connectorGeometry,
  fontFamilies,
  freehandStyles,
  insertTemplate,
  isDrawingColor,
  newCanvasId,
  outlinePath,
  shapeKinds,
  shapeOutline,
  SHAPE_FILL_OPACITY,
  SHAPE_STROKE_WIDTH,
  templates,
  textStyleOf,
  type Box,
  type CanvasDocument,
  type CanvasElement,
  type CanvasView,
  type Connector,
  type Point,
  type ShapeKind,
  type TextStyle,
  type ToolStyle,
} from './canvasDocument'
import * as m from './canvasModel'

export type CanvasTool =
  | 'select'
  | 'pan'
  | 'eraser'
  | ToolStyle
  | 'line'
  | 'polyline'
  | 'arrow'
  | 'double-arrow'
  | 'dashed-line'
  | 'curve'
  | 'shape'
  | 'text'
  | 'sticky'
  | 'connect'

export interface NotesCanvasProps {
  doc: CanvasDocument
  /** The whole changed document. */
  onChange: (doc: CanvasDocument) => void
  onDirty?: () => void
}

const FREEHAND: ToolStyle[] = ['pencil', 'pen', 'brush', 'highlighter']
const KEY_TOOLS: Record<string, CanvasTool> = {
  v: 'select',
  h: 'pan',
  p: 'pen',
  n: 'pencil',
  b: 'brush',
  m: 'highlighter',
  e: 'eraser',
  l: 'line',
  a: 'arrow',
  t: 'text',
  s: 'sticky',
  c: 'connect',
}
const TEXT_COLORS = ['#101322', '#e2e8f0', '#ef4444', '#f59e0b', '#10b981', '#3b82f6', '#8b5cf6']
const HIGHLIGHTS = [null, '#fef08a', '#bbf7d0', '#bfdbfe', '#fbcfe8', '#e2e8f0']
const FONT_SIZES = [12, 14, 16, 18, 22, 28, 36]
const STICKY_DEFAULT = '#f59e0b'
const HALO = 'rgba(59, 130, 246, 0.35)'
const CONNECT_HINT = 'Click a second shape to connect. Esc to cancel.'
const POLYLINE_HINT = 'Click to add points — Enter to finish, Esc to cancel.'
const CROP_HINT = 'Drag the box to choose the crop area'

type Drag =
  | { type: 'pan'; sx: number; sy: number; view: CanvasView }
  | { type: 'erase'; erased: boolean; before: m.Scene }
  | { type: 'move'; start: CanvasElement[]; ids: string[]; origin: Point; before: m.Scene; moved: boolean }
  | { type: 'marquee'; origin: Point; at: Point }
  | { type: 'draw'; el: CanvasElement; origin: Point }
  | { type: 'resize'; id: string; handle: 'br' | 'tl'; box: Box; origin: Point; before: m.Scene }
  | { type: 'rotate'; id: string; center: Point; from: Point; rotation: number; before: m.Scene }
  | { type: 'crop'; origin: Point }

const isTyping = (t: EventTarget | null) =>
  t instanceof HTMLElement && (t.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(t.tagName))

export function NotesCanvas({ doc, onChange, onDirty }: NotesCanvasProps) {
  const [tool, setToolState] = useState<CanvasTool>('select')
  const [shapeKind, setShapeKind] = useState<ShapeKind>('rect')
  const [color, setColor] = useState<string>(drawingColors[0].value)
  const [fillOn, setFillOn] = useState(true)
  const [view, setView] = useState<CanvasView>(() => viewOf(doc.view))
  const [selected, setSelected] = useState<string[]>([])
  const [selectedConnector, setSelectedConnector] = useState<string | null>(null)
  const [editing, setEditing] = useState<string | null>(null)
  const [editText, setEditText] = useState('')
  const [draft, setDraft] = useState<CanvasElement[] | null>(null)
  const [drawing, setDrawing] = useState<CanvasElement | null>(null)
  const [pending, setPending] = useState<string | null>(null)
  const [polyline, setPolyline] = useState<Point[] | null>(null)
  const [marquee, setMarquee] = useState<Box | null>(null)
  const [guides, setGuides] = useState<m.Guide[]>([])
  const [gridOn, setGridOn] = useState(true)
  const [snapGrid, setSnapGrid] = useState(false)
  const [snapObjects, setSnapObjects] = useState(true)
  const [cropBox, setCropBox] = useState<{ id: string; box: Box } | null>(null)
  const [menu, setMenu] = useState<'shapes' | 'align' | 'templates' | null>(null)
  const [space, setSpace] = useState(false)
  const [panning, setPanning] = useState(false)
  const [history, setHistory] = useState<m.History>(m.emptyHistory)
  const clipboard = useRef<CanvasElement[]>([])
  const drag = useRef<Drag | null>(null)
  const surface = useRef<HTMLDivElement>(null)
  const fileInput = useRef<HTMLInputElement>(null)
  const styleBar = useRef<HTMLDivElement>(null)
  const toolbar = useRef<HTMLDivElement>(null)
  const shapesAnchor = useRef<HTMLSpanElement>(null)
  const alignAnchor = useRef<HTMLSpanElement>(null)
  const templatesAnchor = useRef<HTMLSpanElement>(null)
  const strip = useRef<HTMLDivElement>(null)
  const stripTools = useRef<HTMLDivElement>(null)
  const hidden = useHiddenTools(strip, stripTools)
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

  const elements = draft ?? doc.elements
  const scene: m.Scene = { elements: doc.elements, connectors: doc.connectors }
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

  const setTool = (t: CanvasTool) => {
    setToolState(t)
    setPolyline(null)
    setPending(null)
    setMenu(null)
  }

  const surfacePoint = (e: { clientX: number; clientY: number }): Point => {
    const r = surface.current!.getBoundingClientRect()
    return { x: e.clientX - r.left, y: e.clientY - r.top }
  }
  const worldPoint = (e: { clientX: number; clientY: number }) => m.toWorld(viewRef.current, surfacePoint(e))
  const surfaceSize = () => {
    const r = surface.current?.getBoundingClientRect()
    return { w: r?.width || 800, h: r?.height || 600 }
  }
  const viewCentre = (): Point => {
    const { w, h } = surfaceSize()
    return m.toWorld(viewRef.current, { x: w / 2, y: h / 2 })
  }

  const zoomButton = (factor: number) => {
    const { w, h } = surfaceSize()
    setView((v) => m.zoomAt(v, factor, { x: w / 2, y: h / 2 }))
  }

  const undo = () => {
    const r = m.undo(history, scene)
    if (!r) return
    setHistory(r.history)
    setSelected([])
    emit({ ...docRef.current, ...r.scene })
  }
  const redo = () => {
    const r = m.redo(history, scene)
    if (!r) return
    setHistory(r.history)
    setSelected([])
    emit({ ...docRef.current, ...r.scene })
  }

  const selectedEls = doc.elements.filter((e) => selected.includes(e.id))
  const anyLocked = selectedEls.some((e) => e.locked)
  const grouped = selectedEls.length >= 2 && selectedEls.every((e) => e.groupId && e.groupId === selectedEls[0].groupId)
  const images = selectedEls.filter((e) => e.kind === 'image')

  // --- commands on the selection ---------------------------------------------------------------

  const runDuplicate = () => {
    if (selected.length === 0) return
    const r = m.duplicate(scene, selected, newCanvasId)
    commit(r.scene)
    setSelected(r.selected)
  }
  const runPaste = () => {
    if (clipboard.current.length === 0) return
    const r = m.paste(scene, clipboard.current, newCanvasId)
    commit(r.scene)
    setSelected(r.selected)
  }
  const runDelete = () => {
    if (selectedConnector) {
      commit({ ...scene, connectors: scene.connectors.filter((c) => c.id !== selectedConnector) })
      setSelectedConnector(null)
    } else if (selected.length > 0) {
      commit(m.removeElements(scene, selected))
      setSelected([])
    }
  }
  const runGroup = () => selected.length >= 2 && commit(m.groupElements(scene, selected, newCanvasId()))
  const runUngroup = () => selected.length > 0 && commit(m.ungroupElements(scene, selected))
  const flip = (key: 'flipX' | 'flipY') =>
    commit({
      ...scene,
      elements: scene.elements.map((e) =>
        selected.includes(e.id) && e.kind === 'image' ? { ...e, [key]: !e[key] } : e,
      ),
    })
  const runOrder = (op: m.OrderOp) => commit({ ...scene, elements: m.reorder(scene.elements, selected, op) })

  const startCrop = (el: CanvasElement) => {
    const b = boxOf(el)!
    setCropBox({ id: el.id, box: { x: b.x + b.w * 0.1, y: b.y + b.h * 0.1, w: b.w * 0.8, h: b.h * 0.8 } })
  }
  const applyCrop = () => {
    if (!cropBox) return
    const el = scene.elements.find((e) => e.id === cropBox.id)
    if (el) {
      const crop = m.cropOf(boxOf(el)!, cropBox.box, el.crop)
      commit({ ...scene, elements: scene.elements.map((e) => (e.id === el.id ? { ...e, crop } : e)) })
    }
    setCropBox(null)
  }

  const insertChosenTemplate = (id: string) => {
    const t = insertTemplate(id, newCanvasId, viewCentre())
    setMenu(null)
    if (t.elements.length === 0) return
    commit({ elements: [...scene.elements, ...t.elements], connectors: [...scene.connectors, ...t.connectors] })
    setSelected(t.elements.map((e) => e.id))
  }

  // --- images ----------------------------------------------------------------------------------

  const addImages = async (files: File[]) => {
    const centre = viewCentre()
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
    setSelected(made.map((e) => e.id))
  }
  const addImagesRef = useRef(addImages)
  useLayoutEffect(() => {
    addImagesRef.current = addImages
  })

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
    if (dropped) setSelected((s) => s.filter((x) => x !== id))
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

  const keyHandler = useRef<(e: KeyboardEvent) => void>(() => undefined)
  const onKey = (e: KeyboardEvent) => {
    if (isTyping(e.target)) return
    const mod = e.ctrlKey || e.metaKey
    const k = e.key.toLowerCase()
    if (e.key === ' ') {
      e.preventDefault()
      setSpace(true)
      return
    }
    if (mod && k === 'z') {
      e.preventDefault()
      e.stopPropagation()
      if (e.shiftKey) redo()
      else undo()
      return
    }
    if (mod && k === 'd') {
      e.preventDefault()
      runDuplicate()
    } else if (mod && k === 'c') {
      clipboard.current = selectedEls
    } else if (mod && k === 'v') {
      runPaste()
    } else if (mod && k === 'g') {
      e.preventDefault()
      if (e.shiftKey) runUngroup()
      else runGroup()
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      runDelete()
    } else if (e.key === 'Escape') {
      setSelected([])
      setSelectedConnector(null)
      setPending(null)
      setPolyline(null)
      setCropBox(null)
      setMenu(null)
      setToolState('select')
    } else if (e.key === 'Enter') {
      if (polyline) {
        const line = m.finishPolyline(polyline, color, newCanvasId)
        setPolyline(null)
        if (line) commit({ ...scene, elements: [...scene.elements, line] })
      }
    } else if (!mod && !e.altKey && KEY_TOOLS[k]) {
      setTool(KEY_TOOLS[k])
    }
  }
  useLayoutEffect(() => {
    keyHandler.current = onKey
  })
  useEffect(() => {
    const down = (e: KeyboardEvent) => keyHandler.current(e)
    const up = (e: KeyboardEvent) => e.key === ' ' && setSpace(false)
    window.addEventListener('keydown', down, true)
    window.addEventListener('keyup', up)
    return () => {
      window.removeEventListener('keydown', down, true)
      window.removeEventListener('keyup', up)
    }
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

  const onPointerDown = (e: React.PointerEvent) => {
    if (editing) endEdit()
    setMenu(null)
    const target = e.target as Element
    const handle = target.closest('[data-handle]')?.getAttribute('data-handle')
    const p = worldPoint(e)
    surface.current?.setPointerCapture?.(e.pointerId)
    if (e.button === 1 || tool === 'pan' || space || (e.altKey && e.button === 0)) {
      drag.current = { type: 'pan', sx: e.clientX, sy: e.clientY, view: viewRef.current }
      setPanning(true)
      return
    }
    if (e.button !== 0) return
    if (cropBox) {
      drag.current = { type: 'crop', origin: p }
      return
    }
    if (handle && selected.length === 1) {
      const el = scene.elements.find((x) => x.id === selected[0])!
      const b = boxOf(el)!
      if (handle === 'rotate') {
        drag.current = {
          type: 'rotate',
          id: el.id,
          center: { x: b.x + b.w / 2, y: b.y + b.h / 2 },
          from: p,
          rotation: el.rotation ?? 0,
          before: scene,
        }
      } else
        drag.current = { type: 'resize', id: el.id, handle: handle as 'br' | 'tl', box: b, origin: p, before: scene }
      return
    }
    const hit = m.pick(scene.elements, p, view.scale)
    switch (tool) {
      case 'eraser': {
        drag.current = { type: 'erase', erased: false, before: scene }
        eraseAt(p)
        return
      }
      case 'connect': {
        if (!hit) return
        if (!pending) setPending(hit.id)
        else if (hit.id !== pending) {
          const c: Connector = {
            id: newCanvasId(),
            from: pending,
            to: hit.id,
            color,
            width: 2,
            arrow: 'end',
            routing: 'straight',
            dashed: false,
          }
          commit({ ...scene, connectors: [...scene.connectors, c] })
          setPending(null)
        }
        return
      }
      case 'select': {
        const conn = hit ? null : m.pickConnector(scene.connectors, scene.elements, p, view.scale, connectorGeometry)
        if (conn) {
          setSelected([])
          setSelectedConnector(conn.id)
          return
        }
        setSelectedConnector(null)
        if (hit) {
          const next = m.clickSelect(scene.elements, selected, hit.id, e.shiftKey)
          setSelected(next)
          if (!hit.locked && next.includes(hit.id)) {
            const ids = selected.includes(hit.id) && !e.shiftKey ? selected : next
            const movable = ids.filter((id) => !scene.elements.find((x) => x.id === id)?.locked)
            drag.current = { type: 'move', start: scene.elements, ids: movable, origin: p, before: scene, moved: false }
          }
        } else {
          if (!e.shiftKey) setSelected([])
          drag.current = { type: 'marquee', origin: p, at: p }
        }
        return
      }
      case 'polyline': {
        setPolyline((pts) => [...(pts ?? []), p])
        return
      }
      case 'text':
      case 'sticky': {
        const el: CanvasElement = {
          id: newCanvasId(),
          kind: tool,
          x: p.x,
          y: p.y,
          w: tool === 'text' ? 240 : 220,
          h: tool === 'text' ? 44 : 150,
          text: '',
          color: tool === 'sticky' ? color : null,
          textStyle: { ...m_defaultStyle },
        }
        commit({ ...scene, elements: [...scene.elements, el] })
        setSelected([el.id])
        openEditor(el)
        return
      }
      case 'shape': {
        const el: CanvasElement = {
          id: newCanvasId(),
          kind: 'shape',
          shapeKind,
          x: p.x,
          y: p.y,
          w: 0,
          h: 0,
          color,
          fill: fillOn ? color : null,
          fillOpacity: SHAPE_FILL_OPACITY,
          strokeWidth: SHAPE_STROKE_WIDTH,
          text: '',
          textStyle: { ...m_defaultStyle, align: 'center' },
          rotation: 0,
        }
        drag.current = { type: 'draw', el, origin: p }
        setDrawing(el)
        return
      }
      default: {
        if ((FREEHAND as string[]).includes(tool)) {
          const style = freehandStyles[tool as ToolStyle]
          const el: CanvasElement = {
            id: newCanvasId(),
            kind: 'stroke',
            toolStyle: tool as ToolStyle,
            points: [p],
            color,
            ...style,
          }
          drag.current = { type: 'draw', el, origin: p }
          setDrawing(el)
        } else {
          const el: CanvasElement = {
            id: newCanvasId(),
            kind: 'line',
            points: [p, p],
            color,
            width: 2.5,
            arrow: tool === 'arrow' ? 'end' : tool === 'double-arrow' ? 'both' : 'none',
            dashed: tool === 'dashed-line',
            curved: tool === 'curve',
          }
          drag.current = { type: 'draw', el, origin: p }
          setDrawing(el)
        }
      }
    }
  }

  const eraseAt = (p: Point) => {
    const d = drag.current
    if (!d || d.type !== 'erase') return
    const cur = docRef.current
    const r = m.eraseAt({ elements: cur.elements, connectors: cur.connectors }, p, viewRef.current.scale)
    if (r.removed > 0) commit(r.scene)
  }

  const onPointerMove = (e: React.PointerEvent) => {
    const d = drag.current
    if (!d) return
    const p = worldPoint(e)
    switch (d.type) {
      case 'pan':
        setView({ ...d.view, x: d.view.x + e.clientX - d.sx, y: d.view.y + e.clientY - d.sy })
        return
      case 'erase':
        eraseAt(p)
        return
      case 'marquee':
        d.at = p
        setMarquee(boxFrom(d.origin, p))
        return
      case 'crop':
        setCropBox((c) => c && { ...c, box: boxFrom(d.origin, p) })
        return
      case 'move': {
        const s = m.snapMove(d.start, d.ids, p.x - d.origin.x, p.y - d.origin.y, {
          grid: snapGrid,
          objects: snapObjects,
          scale: viewRef.current.scale,
        })
        d.moved = true
        setGuides(s.guides)
        setDraft(m.applyMove(d.start, d.ids, s.dx, s.dy))
        return
      }
      case 'resize': {
        const el = d.before.elements.find((x) => x.id === d.id)!
        const next = m.resize(el, d.box, d.handle, p.x - d.origin.x, p.y - d.origin.y)
        setDraft(d.before.elements.map((x) => (x.id === d.id ? next : x)))
        return
      }
      case 'rotate': {
        const r = m.rotation(d.center, d.from, p, d.rotation)
        setDraft(d.before.elements.map((x) => (x.id === d.id ? { ...x, rotation: r } : x)))
        return
      }
      case 'draw': {
        const el = d.el
        if (el.kind === 'stroke') {
          const last = el.points![el.points!.length - 1]
          if (Math.hypot(p.x - last.x, p.y - last.y) >= 2) d.el = { ...el, points: [...el.points!, p] }
        } else if (el.kind === 'line') d.el = { ...el, points: [el.points![0], p] }
        else d.el = { ...el, w: p.x - d.origin.x, h: p.y - d.origin.y }
        setDrawing(d.el)
      }
    }
  }

  const onPointerUp = () => {
    const d = drag.current
    drag.current = null
    setPanning(false)
    if (!d) return
    switch (d.type) {
      case 'move':
      case 'resize':
      case 'rotate':
        setGuides([])
        if (draft && (d.type !== 'move' || d.moved)) commit({ ...d.before, elements: draft }, d.before)
        setDraft(null)
        return
      case 'marquee':
        setMarquee(null)
        if (Math.abs(d.at.x - d.origin.x) > 3 || Math.abs(d.at.y - d.origin.y) > 3)
          setSelected(m.marqueePick(scene.elements, boxFrom(d.origin, d.at)))
        return
      case 'draw': {
        setDrawing(null)
        let el: CanvasElement | null = d.el
        if (el.kind === 'stroke') el = el.points!.length > 1 ? el : null
        else if (el.kind === 'line') el = m.lineKept(el) ? el : null
        else el = m.normaliseShape(el)
        if (!el) return
        commit({ ...scene, elements: [...scene.elements, el] })
        if (el.kind === 'shape') setSelected([el.id])
      }
    }
  }

  const onDoubleClick = (e: React.MouseEvent) => {
    if (tool !== 'select') return
    const hit = m.pick(scene.elements, worldPoint(e), view.scale)
    if (!hit) return
    if (hit.kind === 'image') startCrop(hit)
    else if ((hit.kind === 'shape' && !hit.locked) || hit.kind === 'text' || hit.kind === 'sticky') {
      setSelected([hit.id])
      openEditor(hit)
    }
  }

  // --- drawing ---------------------------------------------------------------------------------

  const visible = elements.filter((e) => !e.hidden)
  const layers = useMemo(() => {
    const rank = (e: CanvasElement) =>
      e.kind === 'stroke' ? 1 : e.kind === 'line' ? 2 : e.kind === 'shape' ? 4 : e.kind === 'image' ? 6 : 5
    return [...visible].sort((a, b) => rank(a) - rank(b))
  }, [visible])

  const cursor = panning
    ? 'grabbing'
    : space || tool === 'pan'
      ? 'grab'
      : tool === 'text'
        ? 'text'
        : tool === 'connect'
          ? 'copy'
          : tool === 'shape'
            ? SHAPE_CURSOR
            : tool === 'select'
              ? 'default'
              : (['pen', 'pencil', 'brush', 'highlighter', 'eraser', 'sticky'] as string[]).includes(tool)
                ? toolCursor(tool as CursorTool)
                : 'crosshair'

  const editingEl = editing ? doc.elements.find((e) => e.id === editing) : null
  const selConn = selectedConnector ? doc.connectors.find((c) => c.id === selectedConnector) : null
  const hint = pending ? CONNECT_HINT : tool === 'polyline' ? POLYLINE_HINT : null
  const gridStep = m.GRID * view.scale

  const toolBtn = (t: CanvasTool, title: string, icon: ReactNode) => (
    <ToolButton key={title} title={title} icon={icon} onClick={() => setTool(t)} pressed={tool === t} />
  )
  const sep = (k: string) => <span key={k} className="mx-0.5 h-5 w-px shrink-0 bg-[var(--line)]" />

  return (
    <div className="notes-canvas flex h-full min-h-0 flex-col" data-testid="notes-canvas">
      {/* One row at every width, so the board never moves when a selection adds its tools: where the
          tools do not fit they scroll sideways, and the zoom stays in view at the right. */}
      <div
        ref={toolbar}
        className="relative flex h-8 shrink-0 items-center gap-0.5 border-b border-[var(--line)] px-2 text-xs"
        role="toolbar"
        aria-label="Canvas tools"
      >
        {hidden.before && (
          <ToolButton title="Scroll the tools left" icon={<ChevronLeft size={15} />} onClick={() => hidden.turn(-1)} />
        )}
        <div
          ref={strip}
          className="flex min-w-0 flex-1 items-center overflow-x-auto overflow-y-hidden"
          data-testid="canvas-tool-strip"
          onScroll={() => {
            setMenu(null)
            hidden.measure()
          }}
          onWheel={(e) => {
            // a mouse wheel turns the strip as well as a sideways swipe does
            if (Math.abs(e.deltaY) > Math.abs(e.deltaX)) e.currentTarget.scrollLeft += e.deltaY
          }}
        >
          <div ref={stripTools} className="flex w-max items-center gap-0.5">
            {toolBtn('select', 'Select (V)', <MousePointer2 size={15} />)}
            {toolBtn('pan', 'Pan (H, or hold Space)', <Hand size={15} />)}
            {toolBtn('eraser', 'Eraser (E)', <Eraser size={15} />)}
            {sep('s1')}
            {toolBtn('pencil', 'Pencil (thin)', <Pencil size={15} />)}
            {toolBtn('pen', 'Pen', <PenTool size={15} />)}
            {toolBtn('brush', 'Brush (thick)', <Paintbrush size={15} />)}
            {toolBtn('highlighter', 'Highlighter', <Highlighter size={15} />)}
            {sep('s2')}
            {toolBtn('line', 'Straight line', <Minus size={15} />)}
            {toolBtn('polyline', 'Polyline (click each point, Enter/Esc to finish)', <Waypoints size={15} />)}
            {toolBtn('arrow', 'Arrow', <ArrowRight size={15} />)}
            {toolBtn('double-arrow', 'Double arrow', <ArrowLeftRight size={15} />)}
            {toolBtn('dashed-line', 'Dashed line', <SquareDashed size={15} />)}
            {toolBtn('curve', 'Curved line', <Spline size={15} />)}
            {sep('s3')}
            <span ref={shapesAnchor}>
              {
                <ToolButton
                  key={'Shapes'}
                  title={'Shapes'}
                  icon={<Shapes size={15} />}
                  onClick={() => setMenu(menu === 'shapes' ? null : 'shapes')}
                  {...{
                    pressed: tool === 'shape',
                  }}
                />
              }
            </span>
            {
              <ToolButton
                key={fillOn ? 'Filled shapes' : 'Outline only'}
                title={fillOn ? 'Filled shapes' : 'Outline only'}
                icon={fillOn ? <Square size={15} fill="currentColor" fillOpacity={0.3} /> : <Square size={15} />}
                onClick={() => setFillOn((f) => !f)}
              />
            }
            {toolBtn('text', 'Text (T)', <Type size={15} />)}
            {toolBtn('sticky', 'Sticky note (S)', <StickyNote size={15} />)}
            {sep('s4')}
            {toolBtn('connect', 'Connect two shapes (C)', <Cable size={15} />)}
            {selConn && (
              <span
                className="flex items-center gap-0.5 rounded bg-[var(--surface-2)] px-1"
                data-testid="connector-bar"
              >
                {(['straight', 'elbow'] as const).map((r) => (
                  <button
                    key={r}
                    type="button"
                    aria-pressed={selConn.routing === r}
                    className={`rounded px-1 ${selConn.routing === r ? 'font-semibold text-[var(--blue)]' : ''}`}
                    onClick={() =>
                      commit({
                        ...scene,
                        connectors: scene.connectors.map((c) => (c.id === selConn.id ? { ...c, routing: r } : c)),
                      })
                    }
                  >
                    {r === 'straight' ? 'Straight' : 'Elbow'}
                  </button>
                ))}
                {(
                  [
                    ['end', '→'],
                    ['both', '↔'],
                    ['none', '—'],
                  ] as const
                ).map(([a, label]) => (
                  <button
                    key={a}
                    type="button"
                    aria-pressed={selConn.arrow === a}
                    className={`rounded px-1 ${selConn.arrow === a ? 'font-semibold text-[var(--blue)]' : ''}`}
                    onClick={() =>
                      commit({
                        ...scene,
                        connectors: scene.connectors.map((c) => (c.id === selConn.id ? { ...c, arrow: a } : c)),
                      })
                    }
                  >
                    {label}
                  </button>
                ))}
                <button
                  type="button"
                  aria-pressed={selConn.dashed}
                  className={`rounded px-1 ${selConn.dashed ? 'font-semibold text-[var(--blue)]' : ''}`}
                  onClick={() =>
                    commit({
                      ...scene,
                      connectors: scene.connectors.map((c) => (c.id === selConn.id ? { ...c, dashed: !c.dashed } : c)),
                    })
                  }
                >
                  Dashed
                </button>
              </span>
            )}
            {sep('s5')}
            {drawingColors.map((c) => (
              <button
                key={c.id}
                type="button"
                title={c.label}
                aria-label={c.label}
                aria-pressed={color === c.value}
                className={`mx-0.5 h-4 w-4 rounded-full ${color === c.value ? 'ring-2 ring-[var(--blue)] ring-offset-1' : ''}`}
                style={{ background: c.value }}
                onClick={() => setColor(c.value)}
              />
            ))}
            {sep('s6')}
            {
              <ToolButton
                key={'Insert image'}
                title={'Insert image'}
                icon={<ImagePlus size={15} />}
                onClick={() => fileInput.current?.click()}
              />
            }
            <input
              ref={fileInput}
              type="file"
              accept="image/*"
              multiple
              hidden
              data-testid="canvas-image-input"
              onChange={(e) => {
                const files = [...(e.target.files ?? [])]
                e.target.value = ''
                void addImages(files)
              }}
            />
            {
              <ToolButton
                key={'Undo (Ctrl+Z)'}
                title={'Undo (Ctrl+Z)'}
                icon={<Undo2 size={15} />}
                onClick={undo}
                {...{ disabled: history.past.length === 0 }}
              />
            }
            {
              <ToolButton
                key={'Redo (Ctrl+Shift+Z)'}
                title={'Redo (Ctrl+Shift+Z)'}
                icon={<Redo2 size={15} />}
                onClick={redo}
                {...{ disabled: history.future.length === 0 }}
              />
            }
            {selected.length > 0 && (
              <>
                {sep('s7')}
                {
                  <ToolButton
                    key={'Duplicate (Ctrl+D)'}
                    title={'Duplicate (Ctrl+D)'}
                    icon={<Copy size={15} />}
                    onClick={runDuplicate}
                  />
                }
                {
                  <ToolButton
                    key={'Delete (Del)'}
                    title={'Delete (Del)'}
                    icon={<Trash size={15} />}
                    onClick={runDelete}
                  />
                }
                {
                  <ToolButton
                    key={anyLocked ? 'Unlock' : 'Lock'}
                    title={anyLocked ? 'Unlock' : 'Lock'}
                    icon={anyLocked ? <LockOpen size={15} /> : <Lock size={15} />}
                    onClick={() => commit(m.toggleLocked(scene, selected))}
                  />
                }
                {
                  <ToolButton
                    key={'Hide'}
                    title={'Hide'}
                    icon={<EyeOff size={15} />}
                    onClick={() => {
                      commit(m.toggleHidden(scene, selected))
                      setSelected([])
                    }}
                  />
                }
                {selected.length >= 2 &&
                  (grouped ? (
                    <ToolButton
                      key={'Ungroup (Ctrl+Shift+G)'}
                      title={'Ungroup (Ctrl+Shift+G)'}
                      icon={<Ungroup size={15} />}
                      onClick={runUngroup}
                    />
                  ) : (
                    <ToolButton
                      key={'Group (Ctrl+G)'}
                      title={'Group (Ctrl+G)'}
                      icon={<Group size={15} />}
                      onClick={runGroup}
                    />
                  ))}
                {images.length > 0 && (
                  <>
                    {
                      <ToolButton
                        key={'Flip horizontal'}
                        title={'Flip horizontal'}
                        icon={<span className="px-0.5 font-semibold">⇋</span>}
                        onClick={() => flip('flipX')}
                      />
                    }
                    {
                      <ToolButton
                        key={'Flip vertical'}
                        title={'Flip vertical'}
                        icon={<span className="px-0.5 font-semibold">⥮</span>}
                        onClick={() => flip('flipY')}
                      />
                    }
                  </>
                )}
                {selected.length === 1 && images.length === 1 && (
                  <ToolButton
                    key={'Crop'}
                    title={'Crop'}
                    icon={<CropIcon size={15} />}
                    onClick={() => startCrop(images[0])}
                  />
                )}
                {selected.length >= 2 && (
                  <span ref={alignAnchor}>
                    {
                      <ToolButton
                        key={'Align & distribute'}
                        title={'Align & distribute'}
                        icon={<AlignStartVertical size={15} />}
                        onClick={() => setMenu(menu === 'align' ? null : 'align')}
                      />
                    }
                  </span>
                )}
                {
                  <ToolButton
                    key={'Bring to front'}
                    title={'Bring to front'}
                    icon={<BringToFront size={15} />}
                    onClick={() => runOrder('front')}
                  />
                }
                {
                  <ToolButton
                    key={'Bring forward'}
                    title={'Bring forward'}
                    icon={<ChevronUp size={15} />}
                    onClick={() => runOrder('forward')}
                  />
                }
                {
                  <ToolButton
                    key={'Send backward'}
                    title={'Send backward'}
                    icon={<ChevronDown size={15} />}
                    onClick={() => runOrder('backward')}
                  />
                }
                {
                  <ToolButton
                    key={'Send to back'}
                    title={'Send to back'}
                    icon={<SendToBack size={15} />}
                    onClick={() => runOrder('back')}
                  />
                }
              </>
            )}
            {sep('s8')}
            {
              <ToolButton
                key={'Toggle grid'}
                title={'Toggle grid'}
                icon={<Grid3x3 size={15} />}
                onClick={() => setGridOn((g) => !g)}
                {...{ pressed: gridOn }}
              />
            }
            {
              <ToolButton
                key={'Snap to grid'}
                title={'Snap to grid'}
                icon={<Grid2x2Check size={15} />}
                onClick={() => setSnapGrid((g) => !g)}
                {...{ pressed: snapGrid }}
              />
            }
            {
              <ToolButton
                key={'Snap to objects'}
                title={'Snap to objects'}
                icon={<Magnet size={15} />}
                onClick={() => setSnapObjects((g) => !g)}
                {...{ pressed: snapObjects }}
              />
            }
            <span ref={templatesAnchor}>
              {
                <ToolButton
                  key={'Insert a starter template'}
                  title={'Insert a starter template'}
                  icon={<LayoutTemplate size={15} />}
                  onClick={() => setMenu(menu === 'templates' ? null : 'templates')}
                />
              }
            </span>
          </div>
        </div>
        {hidden.after && (
          <ToolButton title="Scroll the tools right" icon={<ChevronRight size={15} />} onClick={() => hidden.turn(1)} />
        )}
        {sep('s9')}
        <div className="flex shrink-0 items-center gap-0.5">
          {
            <ToolButton
              key={'Zoom out'}
              title={'Zoom out'}
              icon={<ZoomOut size={15} />}
              onClick={() => zoomButton(1 / m.BUTTON_FACTOR)}
            />
          }
          <span className="w-10 shrink-0 text-center tabular-nums" data-testid="canvas-zoom">
            {Math.round(view.scale * 100)}%
          </span>
          {
            <ToolButton
              key={'Zoom in'}
              title={'Zoom in'}
              icon={<ZoomIn size={15} />}
              onClick={() => zoomButton(m.BUTTON_FACTOR)}
            />
          }
          {
            <ToolButton
              key={'Fit to content'}
              title={'Fit to content'}
              icon={<Maximize size={15} />}
              onClick={() => {
                const { w, h } = surfaceSize()
                setView(
                  m.fitView(
                    doc.elements.filter((e) => !e.hidden),
                    w,
                    h,
                  ),
                )
              }}
            />
          }
        </div>
        {menu === 'shapes' && (
          <ToolMenu
            bar={toolbar}
            anchor={shapesAnchor}
            className="grid w-56 grid-cols-4 gap-1 rounded-lg border border-[var(--line)] bg-[var(--surface)] p-2 shadow-lg"
          >
            {shapeKinds.map((s) => (
              <button
                key={s.id}
                type="button"
                title={s.label}
                aria-label={s.label}
                aria-pressed={tool === 'shape' && shapeKind === s.id}
                className="rounded p-1 hover:bg-[var(--surface-2)]"
                onClick={() => {
                  setShapeKind(s.id)
                  setTool('shape')
                }}
              >
                <svg width="32" height="24" viewBox="-2 -2 36 28">
                  <path
                    d={outlinePath(shapeOutline(s.id, 32, 24), 32, 24)}
                    fill="none"
                    stroke="currentColor"
                    strokeWidth="1.5"
                  />
                </svg>
              </button>
            ))}
          </ToolMenu>
        )}
        {menu === 'align' && (
          <ToolMenu
            bar={toolbar}
            anchor={alignAnchor}
            className="flex w-48 flex-col rounded-lg border border-[var(--line)] bg-[var(--surface)] p-1 shadow-lg"
          >
            {(
              [
                ['Align left', 'left'],
                ['Align center', 'center'],
                ['Align right', 'right'],
                ['Align top', 'top'],
                ['Align middle', 'middle'],
                ['Align bottom', 'bottom'],
              ] as const
            ).map(([label, mode]) => (
              <button
                key={mode}
                type="button"
                className="rounded px-2 py-1 text-left hover:bg-[var(--surface-2)]"
                onClick={() => {
                  setMenu(null)
                  commit(m.align(scene, selected, mode))
                }}
              >
                {label}
              </button>
            ))}
            {(
              [
                ['Distribute horizontally', 'x'],
                ['Distribute vertically', 'y'],
              ] as const
            ).map(([label, axis]) => (
              <button
                key={axis}
                type="button"
                disabled={selected.length < 3}
                className="rounded px-2 py-1 text-left hover:bg-[var(--surface-2)] disabled:opacity-40"
                onClick={() => {
                  setMenu(null)
                  commit(m.distribute(scene, selected, axis))
                }}
              >
                {label}
              </button>
            ))}
          </ToolMenu>
        )}
        {menu === 'templates' && (
          <ToolMenu
            bar={toolbar}
            anchor={templatesAnchor}
            role="menu"
            className="flex w-48 flex-col rounded-lg border border-[var(--line)] bg-[var(--surface)] p-1 shadow-lg"
          >
            {templates.map((t) => (
              <button
                key={t.id}
                type="button"
                role="menuitem"
                className="rounded px-2 py-1 text-left hover:bg-[var(--surface-2)]"
                onClick={() => insertChosenTemplate(t.id)}
              >
                {t.label}
              </button>
            ))}
          </ToolMenu>
        )}
      </div>
      <div
        ref={surface}
        className="relative min-h-0 flex-1 touch-none overflow-hidden bg-[var(--surface)] select-none"
        style={{
          cursor,
          backgroundImage: gridOn
            ? 'radial-gradient(circle, color-mix(in srgb, var(--text-soft) 45%, transparent) 1px, transparent 1.2px)'
            : undefined,
          backgroundSize: gridOn ? `${gridStep}px ${gridStep}px` : undefined,
          backgroundPosition: gridOn ? `${view.x - gridStep / 2}px ${view.y - gridStep / 2}px` : undefined,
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
          <defs>
            {[...drawingColors.map((c) => c.value)].map((c) => (
              <marker
                key={c}
                id={`head-${c.slice(1)}`}
                viewBox="0 0 10 10"
                refX="9"
                refY="5"
                markerWidth="7"
                markerHeight="7"
                orient="auto-start-reverse"
              >
                <path d="M0,0 L10,5 L0,10 Z" fill={c} />
              </marker>
            ))}
          </defs>
          <g transform={`translate(${view.x} ${view.y}) scale(${view.scale})`}>
            {doc.connectors.map((c) => {
              const g = connectorGeometry(c, elements)
              if (!g) return null
              const d = `M${g.points.map((p) => `${p.x},${p.y}`).join(' L')}`
              const head = `url(#head-${g.headColor.slice(1)})`
              return (
                <g key={c.id} data-connector={c.id}>
                  {c.id === selectedConnector && <path d={d} stroke={HALO} strokeWidth={c.width + 8} fill="none" />}
                  <path
                    d={d}
                    fill="none"
                    stroke={c.color}
                    strokeWidth={c.width}
                    strokeDasharray={c.dashed ? '6 5' : undefined}
                    markerEnd={c.arrow !== 'none' ? head : undefined}
                    markerStart={c.arrow === 'both' ? head : undefined}
                  />
                </g>
              )
            })}
            {layers
              .filter((e) => e.kind === 'stroke' || e.kind === 'line')
              .map((e) => (
                <PathElement key={e.id} el={e} selected={selected.includes(e.id)} />
              ))}
            {drawing && (drawing.kind === 'stroke' || drawing.kind === 'line') && (
              <PathElement el={drawing} selected={false} />
            )}
            {polyline && (
              <path
                d={`M${polyline.map((p) => `${p.x},${p.y}`).join(' L')}`}
                fill="none"
                stroke={color}
                strokeWidth={2.5}
                data-testid="canvas-polyline"
              />
            )}
            {guides.map((g, i) =>
              g.axis === 'x' ? (
                <line
                  key={i}
                  data-testid="canvas-guide"
                  x1={g.at}
                  x2={g.at}
                  y1={g.from}
                  y2={g.to}
                  stroke={m.GUIDE_COLOR}
                  strokeWidth={1 / view.scale}
                  strokeDasharray={`${4 / view.scale} ${3 / view.scale}`}
                />
              ) : (
                <line
                  key={i}
                  data-testid="canvas-guide"
                  y1={g.at}
                  y2={g.at}
                  x1={g.from}
                  x2={g.to}
                  stroke={m.GUIDE_COLOR}
                  strokeWidth={1 / view.scale}
                  strokeDasharray={`${4 / view.scale} ${3 / view.scale}`}
                />
              ),
            )}
            {layers
              .filter((e) => e.kind !== 'stroke' && e.kind !== 'line')
              .map((e) => (
                <BoxElement key={e.id} el={e} selected={selected.includes(e.id)} editing={editing === e.id} />
              ))}
            {drawing && drawing.kind === 'shape' && (
              <BoxElement el={m.normaliseShape(drawing) ?? drawing} selected={false} editing={false} />
            )}
            {selected.length === 1 &&
              (() => {
                const el = elements.find((e) => e.id === selected[0])
                return el && !el.locked && !el.hidden ? <Handles el={el} scale={view.scale} /> : null
              })()}
            {selected.length > 1 &&
              elements
                .filter((e) => selected.includes(e.id) && !e.hidden && boxOf(e))
                .map((e) => {
                  const b = boxOf(e)!
                  return (
                    <rect
                      key={e.id}
                      x={b.x - 4 / view.scale}
                      y={b.y - 4 / view.scale}
                      width={b.w + 8 / view.scale}
                      height={b.h + 8 / view.scale}
                      fill="none"
                      stroke="#3b82f6"
                      strokeWidth={1 / view.scale}
                      strokeDasharray={`${4 / view.scale} ${3 / view.scale}`}
                    />
                  )
                })}
            {editingEl && (
              <foreignObject
                x={editingEl.x}
                y={editingEl.y}
                width={editingEl.w}
                height={Math.max(editingEl.h ?? 44, 44)}
              >
                <textarea
                  autoFocus
                  aria-label="Canvas text"
                  value={editText}
                  className="h-full w-full resize-none border-none bg-transparent p-2 outline-none"
                  style={textCss(textStyleOf(editingEl))}
                  onChange={(e) => setEditText(e.target.value)}
                  onBlur={(e) => {
                    // choosing a font or size in the style bar keeps the edit open
                    if (e.relatedTarget instanceof Node && styleBar.current?.contains(e.relatedTarget)) return
                    endEdit()
                  }}
                  onPointerDown={(e) => e.stopPropagation()}
                  onKeyDown={(e) => {
                    if (e.key === 'Escape') {
                      e.preventDefault()
                      endEdit()
                    }
                  }}
                />
              </foreignObject>
            )}
            {marquee && (
              <rect
                x={marquee.x}
                y={marquee.y}
                width={marquee.w}
                height={marquee.h}
                fill="rgba(59,130,246,0.08)"
                stroke="#3b82f6"
                strokeWidth={1 / view.scale}
              />
            )}
            {cropBox && (
              <rect
                data-testid="canvas-crop"
                x={cropBox.box.x}
                y={cropBox.box.y}
                width={cropBox.box.w}
                height={cropBox.box.h}
                fill="rgba(255,255,255,0.12)"
                stroke="#3b82f6"
                strokeWidth={2 / view.scale}
                strokeDasharray={`${6 / view.scale} ${4 / view.scale}`}
              />
            )}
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
        {cropBox && (
          <div
            className="absolute left-1/2 top-3 flex -translate-x-1/2 items-center gap-2 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-1.5 text-xs shadow"
            onPointerDown={(e) => e.stopPropagation()}
          >
            <span>{CROP_HINT}</span>
            <button type="button" className="rounded bg-[var(--blue-fill)] px-2 py-0.5 text-white" onClick={applyCrop}>
              Apply crop
            </button>
            <button
              type="button"
              className="rounded border border-[var(--line)] px-2 py-0.5"
              onClick={() => setCropBox(null)}
            >
              Cancel
            </button>
          </div>
        )}
      </div>
    </div>
  )
}

const m_defaultStyle = textStyleOf({ id: '', kind: 'text' })

const num = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d)
/** A stored view with numbers where it has none. */
const viewOf = (v: CanvasView): CanvasView => ({ x: num(v.x, 0), y: num(v.y, 0), scale: m.clampScale(num(v.scale, 1)) })

interface HiddenTools {
  before: boolean
  after: boolean
}

function hiddenToolsOf(el: HTMLElement): HiddenTools {
  return { before: el.scrollLeft > 1, after: el.scrollLeft + el.clientWidth < el.scrollWidth - 1 }
}

const keepSame = (next: HiddenTools) => (prev: HiddenTools) =>
  prev.before === next.before && prev.after === next.after ? prev : next

/** Whether the sideways-scrolling strip hides tools before or after what it shows, followed as it
 * scrolls (call `measure`), resizes or gains tools; `turn` scrolls it by most of its width. */
function useHiddenTools(strip: RefObject<HTMLDivElement | null>, tools: RefObject<HTMLDivElement | null>) {
  const [edges, setEdges] = useState<HiddenTools>({ before: false, after: false })
  useEffect(() => {
    const el = strip.current
    if (!el || typeof ResizeObserver === 'undefined') return
    const watch = new ResizeObserver(() => setEdges(keepSame(hiddenToolsOf(el))))
    watch.observe(el)
    if (tools.current) watch.observe(tools.current)
    return () => watch.disconnect()
  }, [strip, tools])
  const measure = () => {
    if (strip.current) setEdges(keepSame(hiddenToolsOf(strip.current)))
  }
  const turn = (direction: 1 | -1) => {
    const el = strip.current
    if (el) el.scrollBy({ left: direction * el.clientWidth * 0.7 })
  }
  return { ...edges, measure, turn }
}

/** A menu of a toolbar button, dropped below it. It is drawn by the bar itself, not inside the strip
 * that scrolls sideways (which would clip it), and kept inside the bar's width. */
function ToolMenu({
  bar,
  anchor,
  role,
  className,
  children,
}: {
  bar: RefObject<HTMLDivElement | null>
  anchor: RefObject<HTMLElement | null>
  role?: string
  className: string
  children: ReactNode
}) {
  const menu = useRef<HTMLDivElement>(null)
  const [left, setLeft] = useState<number | null>(null)
  useLayoutEffect(() => {
    const place = () => {
      const b = bar.current?.getBoundingClientRect()
      const a = anchor.current?.getBoundingClientRect()
      if (!b || !a) return
      const width = menu.current?.offsetWidth ?? 0
      setLeft(Math.max(0, Math.min(a.left - b.left, b.width - width)))
    }
    place()
    window.addEventListener('resize', place)
    return () => window.removeEventListener('resize', place)
  }, [bar, anchor])
  return (
    <div
      ref={menu}
      role={role}
      className={`absolute top-full z-20 mt-1 ${className}`}
      style={{ left: left ?? 0, visibility: left === null ? 'hidden' : undefined }}
    >
      {children}
    </div>
  )
}

function ToolButton({
  title,
  icon,
  onClick,
  pressed,
  disabled,
}: {
  title: string
  icon: ReactNode
  onClick: () => void
  pressed?: boolean
  disabled?: boolean
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      disabled={disabled}
      className={`rounded p-1 disabled:opacity-40 ${pressed ? 'bg-[var(--surface-2)] text-[var(--blue)]' : 'hover:bg-[var(--surface-2)]'}`}
      onClick={onClick}
    >
      {icon}
    </button>
  )
}

/** The name an image without one is saved under. */
const pastedImageName = () => `canvas-${Date.now()}.png`

function boxFrom(a: Point, b: Point): Box {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) }
}

/** An image's natural size, or 320 × 220 when it cannot be loaded. */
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

function textCss(s: TextStyle): React.CSSProperties {
  return {
    fontFamily: fontFamilies.find((f) => f.id === s.fontFamily)?.css,
    fontSize: s.fontSize,
    fontWeight: s.bold ? 700 : 500,
    fontStyle: s.italic ? 'italic' : 'normal',
    textDecoration: s.underline ? 'underline' : 'none',
    color: s.color ?? 'var(--text-h)',
    background: s.bg ?? undefined,
    textAlign: s.align,
  }
}

function listed(text: string, list: TextStyle['list']): string {
  if (!list) return text
  return text
    .split('\n')
    .map((line, i) => (list === 'bullet' ? `•  ${line}` : `${i + 1}. ${line}`))
    .join('\n')
}

function PathElement({ el, selected }: { el: CanvasElement; selected: boolean }) {
  const pts = el.points ?? []
  const smooth = el.kind === 'stroke' || el.curved
  const d = smooth ? smoothPath(pts, 1) : `M${pts.map((p) => `${p.x},${p.y}`).join(' L')}`
  const head = el.kind === 'line' && isDrawingColor(el.color) ? `url(#head-${String(el.color).slice(1)})` : undefined
  return (
    <g data-element={el.id} opacity={el.locked ? 0.85 : 1}>
      {selected && <path d={d} stroke={HALO} strokeWidth={(el.width ?? 2) + 8} fill="none" strokeLinecap="round" />}
      <path
        d={d}
        fill="none"
        stroke={el.color ?? drawingColors[0].value}
        strokeWidth={el.width ?? 2}
        strokeOpacity={el.kind === 'stroke' ? (el.opacity ?? 1) : 1}
        strokeLinecap={el.toolStyle === 'highlighter' ? 'butt' : 'round'}
        strokeLinejoin="round"
        strokeDasharray={el.kind === 'line' && el.dashed ? '7 5' : undefined}
        markerEnd={el.arrow === 'end' || el.arrow === 'both' ? head : undefined}
        markerStart={el.arrow === 'both' ? head : undefined}
      />
    </g>
  )
}

function BoxElement({ el, selected, editing }: { el: CanvasElement; selected: boolean; editing: boolean }) {
  const x = el.x ?? 0
  const y = el.y ?? 0
  const w = Math.max(1, el.w ?? 1)
  const h = Math.max(1, el.h ?? 1)
  const rot = el.rotation ? ` rotate(${el.rotation} ${w / 2} ${h / 2})` : ''
  const style = textStyleOf(el)
  const lock = el.locked && selected && (
    <text x={w - 4} y={-6} fontSize={12} textAnchor="end">
      🔒
    </text>
  )
  const label = !editing && el.text && (
    <foreignObject x={0} y={0} width={w} height={h} pointerEvents="none">
      <div
        className="flex h-full w-full whitespace-pre-wrap break-words p-2"
        style={{
          ...textCss(style),
          alignItems: el.kind === 'shape' ? 'center' : 'flex-start',
          justifyContent: style.align === 'center' ? 'center' : style.align === 'right' ? 'flex-end' : 'flex-start',
        }}
      >
        <span style={{ background: style.bg ?? undefined }}>{listed(el.text, style.list)}</span>
      </div>
    </foreignObject>
  )
  if (el.kind === 'shape') {
    const o = shapeOutline(el.shapeKind ?? 'rect', w, h)
    const common = {
      stroke: el.color ?? drawingColors[0].value,
      strokeWidth: el.strokeWidth ?? SHAPE_STROKE_WIDTH,
      strokeDasharray: el.strokeStyle === 'dashed' ? '7 5' : undefined,
      fill: el.fill ?? 'none',
      fillOpacity: el.fill ? (el.fillOpacity ?? SHAPE_FILL_OPACITY) : undefined,
    }
    return (
      <g data-element={el.id} transform={`translate(${x} ${y})${rot}`} opacity={el.locked ? 0.85 : 1}>
        {o.type === 'rect' ? (
          <rect width={w} height={h} rx={o.rx} {...common} />
        ) : o.type === 'ellipse' ? (
          <ellipse cx={w / 2} cy={h / 2} rx={w / 2} ry={h / 2} {...common} />
        ) : (
          <path d={o.d} {...common} />
        )}
        {label}
        {lock}
      </g>
    )
  }
  if (el.kind === 'image') {
    const crop = el.crop
    const nw = el.naturalW || w
    const nh = el.naturalH || h
    const flip = `${el.flipX ? `translate(${w} 0) scale(-1 1)` : ''}${el.flipY ? ` translate(0 ${h}) scale(1 -1)` : ''}`
    return (
      <g data-element={el.id} transform={`translate(${x} ${y})${rot}`} opacity={el.locked ? 0.85 : 1}>
        <g transform={flip || undefined}>
          {crop ? (
            <svg
              width={w}
              height={h}
              viewBox={`${crop.x * nw} ${crop.y * nh} ${crop.w * nw} ${crop.h * nh}`}
              preserveAspectRatio="none"
            >
              <image href={displayImageSrc(el.src ?? '')} width={nw} height={nh} preserveAspectRatio="none" />
            </svg>
          ) : (
            <image href={displayImageSrc(el.src ?? '')} width={w} height={h} preserveAspectRatio="xMidYMid meet" />
          )}
        </g>
        {selected && <rect width={w} height={h} fill="none" stroke="#3b82f6" strokeWidth={1} />}
        {lock}
      </g>
    )
  }
  // text and sticky notes
  const tint = el.kind === 'sticky' ? (el.color ?? STICKY_DEFAULT) : null
  return (
    <g data-element={el.id} transform={`translate(${x} ${y})`} opacity={el.locked ? 0.85 : 1}>
      <rect
        width={w}
        height={h}
        rx={el.kind === 'sticky' ? 6 : 4}
        fill={tint ?? 'transparent'}
        fillOpacity={tint ? 0.2 : 0}
        stroke={tint ?? (selected ? '#3b82f6' : 'transparent')}
        strokeOpacity={tint ? 0.5 : 1}
        strokeDasharray={!tint ? '4 3' : undefined}
      />
      {label}
      {lock}
    </g>
  )
}

function Handles({ el, scale }: { el: CanvasElement; scale: number }) {
  const b = boxOf(el)
  if (!b || (el.kind !== 'shape' && el.kind !== 'text' && el.kind !== 'sticky' && el.kind !== 'image')) {
    return null
  }
  const s = 10 / scale
  const rot =
    el.rotation && el.kind !== 'text' && el.kind !== 'sticky'
      ? `rotate(${el.rotation} ${b.x + b.w / 2} ${b.y + b.h / 2})`
      : undefined
  const square = (name: string, cx: number, cy: number, cursor: string) => (
    <rect
      data-handle={name}
      x={cx - s / 2}
      y={cy - s / 2}
      width={s}
      height={s}
      fill="#ffffff"
      stroke="#3b82f6"
      strokeWidth={1.5 / scale}
      style={{ cursor }}
    />
  )
  return (
    <g transform={rot} data-testid="canvas-handles">
      <rect
        x={b.x - 4 / scale}
        y={b.y - 4 / scale}
        width={b.w + 8 / scale}
        height={b.h + 8 / scale}
        fill="none"
        stroke="#3b82f6"
        strokeWidth={1 / scale}
        strokeDasharray={`${4 / scale} ${3 / scale}`}
        pointerEvents="none"
      />
      {square('br', b.x + b.w, b.y + b.h, 'nwse-resize')}
      {el.kind === 'shape' && square('tl', b.x, b.y, 'nwse-resize')}
      {(el.kind === 'shape' || el.kind === 'image') && (
        <g data-handle="rotate" style={{ cursor: 'grab' }}>
          <title>Drag to rotate</title>
          <line
            x1={b.x + b.w / 2}
            x2={b.x + b.w / 2}
            y1={b.y}
            y2={b.y - 22 / scale}
            stroke="#3b82f6"
            strokeWidth={1 / scale}
          />
          <circle
            cx={b.x + b.w / 2}
            cy={b.y - 26 / scale}
            r={5 / scale}
            fill="#ffffff"
            stroke="#3b82f6"
            strokeWidth={1.5 / scale}
          />
        </g>
      )}
    </g>
  )
}

function StyleBar({
  ref,
  style,
  left,
  top,
  onStyle,
}: {
  ref: React.Ref<HTMLDivElement>
  style: TextStyle
  left: number
  top: number
  onStyle: (p: Partial<TextStyle>) => void
}) {
  const toggle = (label: string, on: boolean, p: Partial<TextStyle>, glyph: ReactNode) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={on}
      className={`rounded px-1.5 py-0.5 ${on ? 'bg-[var(--surface-2)] text-[var(--blue)]' : 'hover:bg-[var(--surface-2)]'}`}
      onClick={() => onStyle(p)}
    >
      {glyph}
    </button>
  )
  return (
    <div
      ref={ref}
      className="absolute z-10 flex items-center gap-0.5 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-1.5 py-1 text-xs shadow-lg"
      style={{ left: Math.max(8, left), top }}
      data-left={left}
      data-testid="canvas-style-bar"
      // the field keeps its focus while a style is chosen
      onPointerDown={(e) => {
        e.stopPropagation()
        if (!(e.target instanceof HTMLSelectElement)) e.preventDefault()
      }}
      onMouseDown={(e) => {
        if (!(e.target instanceof HTMLSelectElement)) e.preventDefault()
      }}
    >
      <select
        aria-label="Font"
        title="Font"
        value={style.fontFamily}
        className="rounded bg-transparent px-1"
        onChange={(e) => onStyle({ fontFamily: e.target.value as TextStyle['fontFamily'] })}
      >
        {fontFamilies.map((f) => (
          <option key={f.id} value={f.id}>
            {f.label}
          </option>
        ))}
      </select>
      <select
        aria-label="Size"
        title="Size"
        value={style.fontSize}
        className="rounded bg-transparent px-1"
        onChange={(e) => onStyle({ fontSize: Number(e.target.value) })}
      >
        {FONT_SIZES.map((s) => (
          <option key={s} value={s}>
            {s} px
          </option>
        ))}
      </select>
      {toggle('Bold', style.bold, { bold: !style.bold }, <b>B</b>)}
      {toggle('Italic', style.italic, { italic: !style.italic }, <i>I</i>)}
      {toggle('Underline', style.underline, { underline: !style.underline }, <u>U</u>)}
      <span className="mx-0.5 h-4 w-px bg-[var(--line)]" />
      <span className="flex items-center gap-0.5" role="group" aria-label="Text color" title="Text color">
        {TEXT_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={`Text color ${c}`}
            aria-pressed={style.color === c}
            className={`h-3.5 w-3.5 rounded-full border border-[var(--line)] ${style.color === c ? 'ring-2 ring-[var(--blue)]' : ''}`}
            style={{ background: c }}
            onClick={() => onStyle({ color: c })}
          />
        ))}
      </span>
      <span className="mx-0.5 h-4 w-px bg-[var(--line)]" />
      <span className="flex items-center gap-0.5" role="group" aria-label="Highlight color" title="Highlight color">
        {HIGHLIGHTS.map((c) => (
          <button
            key={c ?? 'none'}
            type="button"
            title={c ? undefined : 'No highlight'}
            aria-label={c ? `Highlight color ${c}` : 'No highlight'}
            aria-pressed={style.bg === c}
            className={`h-3.5 w-3.5 rounded border border-[var(--line)] ${style.bg === c ? 'ring-2 ring-[var(--blue)]' : ''}`}
            style={{
              background: c ?? 'linear-gradient(135deg, transparent 45%, #ef4444 45%, #ef4444 55%, transparent 55%)',
            }}
            onClick={() => onStyle({ bg: c })}
          />
        ))}
      </span>
      <span className="mx-0.5 h-4 w-px bg-[var(--line)]" />
      {toggle('Align left', style.align === 'left', { align: 'left' }, '⟸')}
      {toggle('Align center', style.align === 'center', { align: 'center' }, '≡')}
      {toggle('Align right', style.align === 'right', { align: 'right' }, '⟹')}
      {toggle('Bullet list', style.list === 'bullet', { list: style.list === 'bullet' ? null : 'bullet' }, '•')}
      {toggle('Numbered list', style.list === 'number', { list: style.list === 'number' ? null : 'number' }, '1.')}
    </div>
  )
}
