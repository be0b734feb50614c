// The canvas's toolbar: one row at every width, drawn from the action table. Where the tools do not
// fit they scroll sideways between two small scroll buttons, and the zoom stays in view at the right.

import {
  createContext,
  memo,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react'
import {
  AlignStartVertical,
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
  Grid2x2Check,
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
} from 'lucide-react'
import { drawingColors } from '../drawingGeometry'
import { outlinePath, shapeKinds, shapeOutline, templates } from './canvasDocument'
import { canvasAction, labelOf, selectionOf, type CanvasAction, type CanvasState } from './canvasActions'

const ICONS: Record<string, ReactNode> = {
  'tool:select': <MousePointer2 size={15} />,
  'tool:pan': <Hand size={15} />,
  'tool:eraser': <Eraser size={15} />,
  'tool:pencil': <Pencil size={15} />,
  'tool:pen': <PenTool size={15} />,
  'tool:brush': <Paintbrush size={15} />,
  'tool:highlighter': <Highlighter size={15} />,
  'tool:line': <Minus size={15} />,
  'tool:polyline': <Waypoints size={15} />,
  'tool:arrow': <ArrowRight size={15} />,
  'tool:double-arrow': <ArrowLeftRight size={15} />,
  'tool:dashed-line': <SquareDashed size={15} />,
  'tool:curve': <Spline size={15} />,
  'menu:shapes': <Shapes size={15} />,
  'tool:text': <Type size={15} />,
  'tool:sticky': <StickyNote size={15} />,
  'tool:connect': <Cable size={15} />,
  image: <ImagePlus size={15} />,
  undo: <Undo2 size={15} />,
  redo: <Redo2 size={15} />,
  duplicate: <Copy size={15} />,
  delete: <Trash size={15} />,
  hide: <EyeOff size={15} />,
  ungroup: <Ungroup size={15} />,
  group: <Group size={15} />,
  'flip-x': <span className="px-0.5 font-semibold">⇋</span>,
  'flip-y': <span className="px-0.5 font-semibold">⥮</span>,
  crop: <CropIcon size={15} />,
  'menu:align': <AlignStartVertical size={15} />,
  front: <BringToFront size={15} />,
  forward: <ChevronUp size={15} />,
  backward: <ChevronDown size={15} />,
  back: <SendToBack size={15} />,
  grid: <Grid3x3 size={15} />,
  'snap-grid': <Grid2x2Check size={15} />,
  'snap-objects': <Magnet size={15} />,
  'menu:templates': <LayoutTemplate size={15} />,
  'zoom-out': <ZoomOut size={15} />,
  'zoom-in': <ZoomIn size={15} />,
  fit: <Maximize size={15} />,
}

function iconOf(name: string, s: CanvasState): ReactNode {
  if (name === 'fill')
    return s.fillOn ? <Square size={15} fill="currentColor" fillOpacity={0.3} /> : <Square size={15} />
  if (name === 'lock') return selectionOf(s).anyLocked ? <LockOpen size={15} /> : <Lock size={15} />
  return ICONS[name]
}

const shown = (a: CanvasAction, s: CanvasState) => !a.shown || a.shown(s)
const disabled = (a: CanvasAction, s: CanvasState) => (a.enabled ? !a.enabled(s) : undefined)

export interface CanvasToolbarProps {
  state: CanvasState
  /** Performs the named action. */
  run: (name: string) => void
  closeMenu: () => void
  fileInput: RefObject<HTMLInputElement | null>
  onImages: (files: File[]) => void
}

/**
 * The zoom the bar shows. It reaches the percentage through this context rather than through the
 * state, so that a pan or a zoom draws that one figure and not the whole bar.
 */
export const CanvasZoom = createContext(1)

function ZoomPercent() {
  const scale = useContext(CanvasZoom)
  return (
    <span className="w-10 shrink-0 text-center tabular-nums" data-testid="canvas-zoom">
      {Math.round(scale * 100)}%
    </span>
  )
}

/**
 * The bar shows nothing of the view but the zoom (`CanvasZoom`), and of the scene only its lists:
 * a pan, a zoom, or a render that made the same scene again leaves the bar as it is. The callbacks
 * are compared as they are, so a caller whose callbacks change draws the bar every time.
 */
function sameProps(a: CanvasToolbarProps, b: CanvasToolbarProps): boolean {
  if (a.run !== b.run || a.closeMenu !== b.closeMenu || a.fileInput !== b.fileInput || a.onImages !== b.onImages)
    return false
  const x = a.state as unknown as Record<string, unknown>
  const y = b.state as unknown as Record<string, unknown>
  const keys = new Set([...Object.keys(x), ...Object.keys(y)])
  for (const k of keys) {
    if (k === 'view') continue
    if (k === 'scene') {
      if (a.state.scene.elements !== b.state.scene.elements || a.state.scene.connectors !== b.state.scene.connectors)
        return false
    } else if (!Object.is(x[k], y[k])) return false
  }
  return true
}

export const CanvasToolbar = memo(Toolbar, sameProps)

function Toolbar({ state: s, run, closeMenu, fileInput, onImages }: CanvasToolbarProps) {
  const toolbar = useRef<HTMLDivElement>(null)
  const shapesAnchor = useRef<HTMLSpanElement>(null)
  const alignAnchor = useRef<HTMLSpanElement>(null)
  const templatesAnchor = useRef<HTMLSpanElement>(null)
  const strip = useRef<HTMLDivElement>(null)
  const stripTools = useRef<HTMLDivElement>(null)
  const hidden = useHiddenTools(strip, stripTools)

  const button = (name: string) => {
    const a = canvasAction(name)
    if (!shown(a, s)) return null
    return (
      <ToolButton
        key={name}
        title={labelOf(a, s)}
        icon={iconOf(name, s)}
        onClick={() => run(name)}
        pressed={a.pressed?.(s)}
        disabled={disabled(a, s)}
      />
    )
  }
  const buttons = (...names: string[]) => names.map(button)
  /** A menu's item: a plain text button. */
  const item = (name: string, className: string, role?: string) => {
    const a = canvasAction(name)
    return (
      <button
        key={name}
        type="button"
        role={role}
        disabled={disabled(a, s)}
        className={className}
        onClick={() => run(name)}
      >
        {labelOf(a, s)}
      </button>
    )
  }
  const connectorButton = (name: string) => {
    const a = canvasAction(name)
    const on = a.pressed!(s)
    return (
      <button
        key={name}
        type="button"
        aria-pressed={on}
        className={`rounded px-1 ${on ? 'font-semibold text-[var(--blue)]' : ''}`}
        onClick={() => run(name)}
      >
        {labelOf(a, s)}
      </button>
    )
  }
  const sep = (k: string) => <span key={k} className="mx-0.5 h-5 w-px shrink-0 bg-[var(--line)]" />
  const some = s.selected.length > 0
  const connector = canvasAction('dashed')

  return (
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
          closeMenu()
          hidden.measure()
        }}
        onWheel={(e) => {
          // a mouse wheel turns the strip as well as a sideways swipe does
          if (Math.abs(e.deltaY) > Math.abs(e.deltaX)) e.currentTarget.scrollLeft += e.deltaY
        }}
      >
        <div ref={stripTools} className="flex w-max items-center gap-0.5">
          {buttons('tool:select', 'tool:pan', 'tool:eraser')}
          {sep('s1')}
          {buttons('tool:pencil', 'tool:pen', 'tool:brush', 'tool:highlighter')}
          {sep('s2')}
          {buttons('tool:line', 'tool:polyline', 'tool:arrow', 'tool:double-arrow', 'tool:dashed-line', 'tool:curve')}
          {sep('s3')}
          <span ref={shapesAnchor}>{button('menu:shapes')}</span>
          {buttons('fill', 'tool:text', 'tool:sticky')}
          {sep('s4')}
          {button('tool:connect')}
          {shown(connector, s) && (
            <span className="flex items-center gap-0.5 rounded bg-[var(--surface-2)] px-1" data-testid="connector-bar">
              {['routing:straight', 'routing:elbow', 'arrow:end', 'arrow:both', 'arrow:none', 'dashed'].map(
                connectorButton,
              )}
            </span>
          )}
          {sep('s5')}
          {drawingColors.map((c) => {
            const a = canvasAction(`color:${c.id}`)
            const on = a.pressed!(s)
            return (
              <button
                key={c.id}
                type="button"
                title={c.label}
                aria-label={c.label}
                aria-pressed={on}
                className={`mx-0.5 h-4 w-4 rounded-full ${on ? 'ring-2 ring-[var(--blue)] ring-offset-1' : ''}`}
                style={{ background: c.value }}
                onClick={() => run(a.name)}
              />
            )
          })}
          {sep('s6')}
          {button('image')}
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
              onImages(files)
            }}
          />
          {buttons('undo', 'redo')}
          {some && (
            <>
              {sep('s7')}
              {buttons('duplicate', 'delete', 'lock', 'hide', 'ungroup', 'group', 'flip-x', 'flip-y', 'crop')}
              {shown(canvasAction('menu:align'), s) && <span ref={alignAnchor}>{button('menu:align')}</span>}
              {buttons('front', 'forward', 'backward', 'back')}
            </>
          )}
          {sep('s8')}
          {buttons('grid', 'snap-grid', 'snap-objects')}
          <span ref={templatesAnchor}>{button('menu:templates')}</span>
        </div>
      </div>
      {hidden.after && (
        <ToolButton title="Scroll the tools right" icon={<ChevronRight size={15} />} onClick={() => hidden.turn(1)} />
      )}
      {sep('s9')}
      <div className="flex shrink-0 items-center gap-0.5">
        {button('zoom-out')}
        <ZoomPercent />
        {buttons('zoom-in', 'fit')}
      </div>
      {s.menu === 'shapes' && (
        <ToolMenu
          bar={toolbar}
          anchor={shapesAnchor}
          className="grid w-56 grid-cols-4 gap-1 rounded-lg border border-[var(--line)] bg-[var(--surface)] p-2 shadow-lg"
        >
          {shapeKinds.map((k) => (
            <button
              key={k.id}
              type="button"
              title={k.label}
              aria-label={k.label}
              aria-pressed={canvasAction(`shape:${k.id}`).pressed!(s)}
              className="rounded p-1 hover:bg-[var(--surface-2)]"
              onClick={() => run(`shape:${k.id}`)}
            >
              <svg width="32" height="24" viewBox="-2 -2 36 28">
                <path
                  d={outlinePath(shapeOutline(k.id, 32, 24), 32, 24)}
                  fill="none"
                  stroke="currentColor"
                  strokeWidth="1.5"
                />
              </svg>
            </button>
          ))}
        </ToolMenu>
      )}
      {s.menu === 'align' && (
        <ToolMenu
          bar={toolbar}
          anchor={alignAnchor}
          className="flex w-48 flex-col rounded-lg border border-[var(--line)] bg-[var(--surface)] p-1 shadow-lg"
        >
          {['left', 'center', 'right', 'top', 'middle', 'bottom'].map((mode) =>
            item(`align:${mode}`, 'rounded px-2 py-1 text-left hover:bg-[var(--surface-2)]'),
          )}
          {['x', 'y'].map((axis) =>
            item(`distribute:${axis}`, 'rounded px-2 py-1 text-left hover:bg-[var(--surface-2)] disabled:opacity-40'),
          )}
        </ToolMenu>
      )}
      {s.menu === 'templates' && (
        <ToolMenu
          bar={toolbar}
          anchor={templatesAnchor}
          role="menu"
          className="flex w-48 flex-col rounded-lg border border-[var(--line)] bg-[var(--surface)] p-1 shadow-lg"
        >
          {templates.map((t) =>
            item(`template:${t.id}`, 'rounded px-2 py-1 text-left hover:bg-[var(--surface-2)]', 'menuitem'),
          )}
        </ToolMenu>
      )}
    </div>
  )
}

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
