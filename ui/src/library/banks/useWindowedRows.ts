import { useCallback, useEffect, useRef, useState, type RefObject } from 'react'

export const WINDOW_AFTER_ROWS = 150
export const OVERSCAN_ROWS = 12
export const DEFAULT_ROW_PX = 53

function scrollParent(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p)
    if (overflowY === 'auto' || overflowY === 'scroll') return p
  }
  return null
}

/** The rows to draw of `count`: all of them up to the threshold, else those near the visible part. */
export function useWindowedRows(count: number, list: RefObject<HTMLElement | null>) {
  const windowed = count > WINDOW_AFTER_ROWS
  const [rowPx, setRowPx] = useState(DEFAULT_ROW_PX)
  const [view, setView] = useState({ offset: 0, height: 800 })
  const rowRef = useRef(rowPx)

  const measureRow = useCallback((el: HTMLElement | null) => {
    if (!el) return
    const h = el.getBoundingClientRect().height
    if (h > 0 && Math.abs(h - rowRef.current) >= 0.5) {
      rowRef.current = h
      setRowPx(h)
    }
  }, [])

  useEffect(() => {
    if (!windowed) return
    const el = list.current
    const scroller = scrollParent(el)
    const target: HTMLElement | Window = scroller ?? window
    const update = () => {
      if (!el) return
      const top = el.getBoundingClientRect().top
      const viewTop = scroller ? scroller.getBoundingClientRect().top : 0
      const height = scroller ? scroller.clientHeight : window.innerHeight
      setView({ offset: Math.max(0, viewTop - top), height })
    }
    update()
    target.addEventListener('scroll', update, { passive: true })
    window.addEventListener('resize', update)
    return () => {
      target.removeEventListener('scroll', update)
      window.removeEventListener('resize', update)
    }
  }, [windowed, list])

  if (!windowed) return { start: 0, end: count, padTop: 0, padBottom: 0, measureRow }
  const start = Math.max(0, Math.floor(view.offset / rowPx) - OVERSCAN_ROWS)
  const end = Math.min(count, Math.ceil((view.offset + view.height) / rowPx) + OVERSCAN_ROWS)
  return { start, end, padTop: start * rowPx, padBottom: Math.max(0, count - end) * rowPx, measureRow }
}
