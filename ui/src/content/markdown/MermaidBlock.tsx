import { Maximize2, Minimize, X, ZoomIn, ZoomOut } from 'lucide-react'
import { useEffect, useId, useLayoutEffect, useRef, useState, type PointerEvent } from 'react'
import { createPortal } from 'react-dom'
import { useShortcuts } from '@/core/shortcuts'
import { useTheme } from '@/core/ThemeContext'

export const ZOOM_MIN = 0.4
export const ZOOM_MAX = 8
const ZOOM_STEP = 1.25
const VIEWPORT_HEIGHT = 360

type Mermaid = (typeof import('mermaid'))['default']
// the library is large: its own chunk, loaded with the first diagram and kept for the page's life
let mermaidLoad: Promise<Mermaid> | null = null
function loadMermaid(): Promise<Mermaid> {
  mermaidLoad ??= import('mermaid').then((m) => m.default)
  return mermaidLoad
}

let renderCounter = 0

export const clampZoom = (z: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z))

function naturalSize(svg: SVGSVGElement | null): { w: number; h: number } | null {
  if (!svg) return null
  const box = svg.viewBox?.baseVal
  if (box && box.width > 0 && box.height > 0) return { w: box.width, h: box.height }
  const rect = svg.getBoundingClientRect()
  return rect.width > 0 && rect.height > 0 ? { w: rect.width, h: rect.height } : null
}

export function DiagramViewport({
  svg,
  zoom,
  setZoom,
  className = '',
  fixedHeight = true,
}: {
  svg: string
  zoom: number
  setZoom: (z: number | ((z: number) => number)) => void
  className?: string
  fixedHeight?: boolean
}) {
  const viewport = useRef<HTMLDivElement>(null)
  const canvas = useRef<HTMLDivElement>(null)
  const [base, setBase] = useState<{ w: number; h: number } | null>(null)
  const pan = useRef<{ x: number; y: number; left: number; top: number } | null>(null)

  useLayoutEffect(() => {
    const el = viewport.current
    if (!el) return
    const measure = () => {
      const natural = naturalSize(canvas.current?.querySelector('svg') ?? null)
      if (!natural) return
      const w = Math.min(natural.w, el.clientWidth || natural.w)
      setBase((prev) => (prev && Math.abs(prev.w - w) < 0.5 ? prev : { w, h: (w * natural.h) / natural.w }))
    }
    measure()
    if (typeof ResizeObserver === 'undefined') return
    let width = el.clientWidth
    const observer = new ResizeObserver(() => {
      // only width changes matter; height follows from it
      if (el.clientWidth === width) return
      width = el.clientWidth
      measure()
    })
    observer.observe(el)
    return () => observer.disconnect()
  }, [svg])

  // React's wheel listener is passive, so the page scroll is stopped on a native one
  useEffect(() => {
    const el = viewport.current
    if (!el) return
    const onWheel = (e: globalThis.WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return
      e.preventDefault()
      setZoom((z) => clampZoom(e.deltaY < 0 ? z * ZOOM_STEP : z / ZOOM_STEP))
    }
    el.addEventListener('wheel', onWheel, { passive: false })
    return () => el.removeEventListener('wheel', onWheel)
  }, [setZoom])

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    const el = viewport.current
    if (!el || e.button !== 0) return
    if (el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight) return
    pan.current = { x: e.clientX, y: e.clientY, left: el.scrollLeft, top: el.scrollTop }
    el.setPointerCapture?.(e.pointerId)
  }
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const el = viewport.current
    if (!el || !pan.current) return
    el.scrollLeft = pan.current.left - (e.clientX - pan.current.x)
    el.scrollTop = pan.current.top - (e.clientY - pan.current.y)
  }
  const endPan = () => (pan.current = null)

  return (
    <div
      ref={viewport}
      className={`quarn-mermaid-viewport ${className}`.trim()}
      style={{
        height: fixedHeight && base ? Math.ceil(base.h) : fixedHeight ? VIEWPORT_HEIGHT : undefined,
        cursor: zoom > 1 ? 'grab' : undefined,
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endPan}
      onPointerCancel={endPan}
    >
      <div className="quarn-mermaid-sizer" style={base ? { width: base.w * zoom, height: base.h * zoom } : undefined}>
        <div
          ref={canvas}
          className="quarn-mermaid-canvas"
          style={{
            width: base?.w,
            height: base?.h,
            transform: `scale(${zoom})`,
            transformOrigin: '0 0',
          }}
          dangerouslySetInnerHTML={{ __html: svg }}
        />
      </div>
    </div>
  )
}

export function ZoomToolbar({
  zoom,
  setZoom,
  onOpen,
  onClose,
}: {
  zoom: number
  setZoom: (z: number) => void
  onOpen?: () => void
  onClose?: () => void
}) {
  const pct = Math.round(zoom * 100)
  return (
    <div className="quarn-mermaid-tools" role="group" aria-label="Diagram zoom">
      <button
        type="button"
        className="quarn-mermaid-btn"
        aria-label="Zoom out"
        title="Zoom out (Ctrl/Cmd + scroll)"
        disabled={zoom <= ZOOM_MIN}
        onClick={() => setZoom(clampZoom(zoom / ZOOM_STEP))}
      >
        <ZoomOut size={14} aria-hidden />
      </button>
      <button
        type="button"
        className="quarn-mermaid-pct"
        title="Reset zoom"
        aria-label={`Zoom ${pct} percent, click to reset`}
        onClick={() => setZoom(1)}
      >
        {pct}%
      </button>
      <button
        type="button"
        className="quarn-mermaid-btn"
        aria-label="Zoom in"
        title="Zoom in (Ctrl/Cmd + scroll)"
        disabled={zoom >= ZOOM_MAX}
        onClick={() => setZoom(clampZoom(zoom * ZOOM_STEP))}
      >
        <ZoomIn size={14} aria-hidden />
      </button>
      {onOpen && (
        <button
          type="button"
          className="quarn-mermaid-btn"
          aria-label="Open full size"
          title="Open full size"
          onClick={onOpen}
        >
          <Maximize2 size={14} aria-hidden />
        </button>
      )}
      {onClose && (
        <>
          <button
            type="button"
            className="quarn-mermaid-btn"
            aria-label="Fit to screen"
            title="Fit to screen"
            onClick={() => setZoom(1)}
          >
            <Minimize size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="quarn-mermaid-btn"
            aria-label="Close (Esc)"
            title="Close (Esc)"
            onClick={onClose}
          >
            <X size={14} aria-hidden />
          </button>
        </>
      )}
    </div>
  )
}

export function DiagramModal({ svg, onClose }: { svg: string; onClose: () => void }) {
  const [zoom, setZoom] = useState(1)
  useEffect(() => {
    const previous = document.body.style.overflow
    document.body.style.overflow = 'hidden'
    return () => {
      document.body.style.overflow = previous
    }
  }, [onClose])
  useShortcuts([{ keys: 'Escape', anyModifiers: true, run: () => onClose(), typing: true, preventDefault: false }])
  return createPortal(
    <div className="quarn-mermaid-modal" role="dialog" aria-modal="true" aria-label="Diagram" onClick={onClose}>
      <div className="quarn-mermaid-modal-card" onClick={(e) => e.stopPropagation()}>
        <ZoomToolbar zoom={zoom} setZoom={setZoom} onClose={onClose} />
        <DiagramViewport svg={svg} zoom={zoom} setZoom={setZoom} fixedHeight={false} />
      </div>
    </div>,
    document.body,
  )
}

type Rendered = { svg: string } | { error: string } | null

export function MermaidBlock({ code }: { code: string }) {
  const { theme } = useTheme()
  const stableId = useId().replace(/[^A-Za-z0-9]/g, '')
  const [state, setState] = useState<{ key: string; result: Rendered }>({ key: '', result: null })
  const [zoom, setZoom] = useState(1)
  const [open, setOpen] = useState(false)
  const key = `${theme}\u0000${stableId}\u0000${code}`

  useEffect(() => {
    let current = true
    renderCounter += 1
    const id = `quarn-mermaid-${stableId}-${renderCounter}`
    loadMermaid()
      .then(async (mermaid) => {
        mermaid.initialize({
          startOnLoad: false,
          securityLevel: 'strict',
          theme: theme === 'dark' ? 'dark' : 'default',
          fontFamily: 'inherit',
          suppressErrorRendering: true,
        })
        const { svg } = await mermaid.render(id, code)
        if (current) setState({ key, result: { svg } })
      })
      .catch((e: unknown) => {
        const message = e instanceof Error && e.message ? e.message : 'Failed to render diagram'
        if (current) setState({ key, result: { error: message } })
      })
    return () => {
      current = false
    }
  }, [code, theme, stableId, key])

  const result = state.key === key ? state.result : null
  if (result === null)
    return (
      <div className="quarn-mermaid quarn-mermaid-loading" aria-busy="true" data-annotation-skip="">
        Rendering diagram…
      </div>
    )
  if ('error' in result)
    return (
      <div className="quarn-mermaid quarn-mermaid-error" data-annotation-skip="">
        <p className="quarn-mermaid-error-msg">Couldn't render this diagram: {result.error}</p>
        <pre>
          <code>{code}</code>
        </pre>
      </div>
    )
  return (
    <div className="quarn-mermaid" data-annotation-skip="">
      <DiagramViewport svg={result.svg} zoom={zoom} setZoom={setZoom} />
      <ZoomToolbar zoom={zoom} setZoom={setZoom} onOpen={() => setOpen(true)} />
      {open && <DiagramModal svg={result.svg} onClose={() => setOpen(false)} />}
    </div>
  )
}
