// Windowing for long lists: past a threshold only the rows near the visible part of the nearest
// scrolling ancestor (or the window) are drawn, and the space of the others is kept as padding.
//
// Rows are measured as they are drawn. Most lists have one row height, so the first measured row
// sets it for every row; a row that comes out taller or shorter (a title that wraps at a narrow
// width) is remembered by its key, and the offsets of the rows below it follow. The window is
// recomputed at most once a frame, and the list renders again only when its first or last drawn
// row changes, not on every scroll event.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react'

export const WINDOW_AFTER_ROWS = 150
export const OVERSCAN_ROWS = 12
/** The view's height before the list has been placed. */
const FIRST_VIEW_PX = 800
/** Measurements closer than this to what is known are taken as the same. */
const SAME_PX = 0.5

/** Where the rows lie: every row `rowPx` high, except the rows `tops` accounts for one by one. */
export interface RowLayout {
  count: number
  rowPx: number
  /** Top of row i at [i], the whole height at [count]; null while every row is `rowPx` high. */
  tops: Float64Array | null
}

export function rowLayout(keys: readonly string[], rowPx: number, odd: ReadonlyMap<string, number>): RowLayout {
  if (odd.size === 0) return { count: keys.length, rowPx, tops: null }
  const tops = new Float64Array(keys.length + 1)
  for (let i = 0; i < keys.length; i++) tops[i + 1] = tops[i] + (odd.get(keys[i]) ?? rowPx)
  return { count: keys.length, rowPx, tops }
}

export function rowTop(layout: RowLayout, index: number): number {
  return layout.tops ? layout.tops[index] : index * layout.rowPx
}

/** The row under `y` (the last one a top at or above `y` starts). */
function rowUnder(layout: RowLayout, y: number): number {
  const { tops, count } = layout
  if (!tops) return Math.floor(y / layout.rowPx)
  let lo = 0
  let hi = count
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (tops[mid] <= y) lo = mid
    else hi = mid - 1
  }
  return lo
}

/** The first row whose top is at or below `y`. */
function rowFrom(layout: RowLayout, y: number): number {
  const { tops, count } = layout
  if (!tops) return Math.ceil(y / layout.rowPx)
  let lo = 0
  let hi = count
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (tops[mid] < y) lo = mid + 1
    else hi = mid
  }
  return lo
}

export interface RowRange {
  start: number
  end: number
}

/** The rows to draw for a view `height` high, `offset` down the list, with `overscan` more each side. */
export function rowRange(layout: RowLayout, offset: number, height: number, overscan: number): RowRange {
  const end = Math.min(layout.count, rowFrom(layout, offset + height) + overscan)
  const start = Math.min(end, Math.max(0, rowUnder(layout, offset) - overscan))
  return { start, end }
}

export interface RowWindow {
  windowed: boolean
  /** The indices to draw, in order. */
  rows: number[]
  padTop: number
  padBottom: number
  /** The drawn row that needs this much space above it, where a kept row stands apart from the rest. */
  gap: { index: number; px: number } | null
  /** The ref of the element that holds the rows (padded with `padTop` and `padBottom`). */
  list: (el: HTMLElement | null) => void
  /** A ref for every drawn row (with `data-window-key` set to its key): measures it. */
  measure: (el: HTMLElement | null) => void | (() => void)
}

/** Where the drawn rows stand once `keep` (a row that must stay drawn, -1 for none) is added. */
export function windowRows(
  layout: RowLayout,
  range: RowRange,
  keep: number,
): Omit<RowWindow, 'windowed' | 'list' | 'measure'> {
  const { start, end } = range
  const total = rowTop(layout, layout.count)
  const rows: number[] = []
  for (let i = start; i < end; i++) rows.push(i)
  if (keep < 0 || keep >= layout.count || (keep >= start && keep < end))
    return { rows, padTop: rowTop(layout, start), padBottom: total - rowTop(layout, end), gap: null }
  if (keep < start) {
    const px = rowTop(layout, start) - rowTop(layout, keep + 1)
    return {
      rows: [keep, ...rows],
      padTop: rowTop(layout, keep),
      padBottom: total - rowTop(layout, end),
      gap: rows.length > 0 ? { index: start, px } : null,
    }
  }
  rows.push(keep)
  return {
    rows,
    padTop: rowTop(layout, start),
    padBottom: total - rowTop(layout, keep + 1),
    gap: { index: keep, px: rowTop(layout, keep) - rowTop(layout, end) },
  }
}

function scrollParent(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p)
    if (overflowY === 'auto' || overflowY === 'scroll') return p
  }
  return null
}

export interface WindowOptions {
  /** More rows than this are windowed. */
  threshold?: number
  overscan?: number
  /** The row height assumed until a row has been measured. */
  rowPx: number
  /** A row that stays drawn wherever the view is (the focused one, one being renamed); -1 for none. */
  keep?: number
}

interface Heights {
  rowPx: number
  measured: boolean
  odd: ReadonlyMap<string, number>
}

/** The rows of `keys` to draw: all of them up to the threshold, else those near the visible part. */
export function useWindowedRows(
  keys: readonly string[],
  { threshold = WINDOW_AFTER_ROWS, overscan = OVERSCAN_ROWS, rowPx, keep = -1 }: WindowOptions,
): RowWindow {
  const windowed = keys.length > threshold
  // the element itself, not a ref object, so that a list mounted again is followed
  const [el, list] = useState<HTMLElement | null>(null)
  const [heights, setHeights] = useState<Heights>({ rowPx, measured: false, odd: new Map() })
  const [view, setView] = useState({ offset: 0, height: FIRST_VIEW_PX })
  const layout = useMemo(() => rowLayout(keys, heights.rowPx, heights.odd), [keys, heights])
  const range = rowRange(layout, view.offset, view.height, overscan)

  // What the scroll handler compares against, as of the last render.
  const shown = useRef({ layout, range, overscan })
  useEffect(() => {
    shown.current = { layout, range, overscan }
  })

  const heightsRef = useRef(heights)
  useEffect(() => {
    heightsRef.current = heights
  }, [heights])
  const observer = useRef<ResizeObserver | null>(null)
  const takeHeights = useCallback((measured: [string, number][]) => {
    let next = heightsRef.current
    for (const [key, h] of measured) {
      if (!(h > 0)) continue
      if (!next.measured) {
        next = { rowPx: h, measured: true, odd: next.odd }
        continue
      }
      const known = next.odd.get(key)
      const usual = Math.abs(h - next.rowPx) < SAME_PX
      if (usual ? known === undefined : known !== undefined && Math.abs(h - known) < SAME_PX) continue
      const odd = new Map(next.odd)
      if (usual) odd.delete(key)
      else odd.set(key, h)
      next = { ...next, odd }
    }
    if (next !== heightsRef.current) {
      heightsRef.current = next
      setHeights(next)
    }
  }, [])
  useEffect(() => {
    if (!windowed) return
    return () => {
      observer.current?.disconnect()
      observer.current = null
    }
  }, [windowed])
  const measure = useCallback(
    (el: HTMLElement | null) => {
      if (!el || !windowed) return
      if (typeof ResizeObserver === 'undefined') {
        takeHeights([[el.dataset.windowKey ?? '', el.getBoundingClientRect().height]])
        return
      }
      // A row's first observation is its measurement; later ones follow its changes of width.
      const watch = (observer.current ??= new ResizeObserver((entries) =>
        takeHeights(
          entries.map((e) => [
            (e.target as HTMLElement).dataset.windowKey ?? '',
            e.borderBoxSize?.[0]?.blockSize ?? e.target.getBoundingClientRect().height,
          ]),
        ),
      ))
      watch.observe(el)
      return () => watch.unobserve(el)
    },
    [windowed, takeHeights],
  )

  useEffect(() => {
    if (!windowed || !el) return
    const scroller = scrollParent(el)
    const target: HTMLElement | Window = scroller ?? window
    let frame = 0
    const update = () => {
      frame = 0
      const top = el.getBoundingClientRect().top
      const viewTop = scroller ? scroller.getBoundingClientRect().top : 0
      const next = { offset: Math.max(0, viewTop - top), height: scroller ? scroller.clientHeight : window.innerHeight }
      const { layout, range, overscan } = shown.current
      const moved = rowRange(layout, next.offset, next.height, overscan)
      if (moved.start !== range.start || moved.end !== range.end) setView(next)
    }
    const soon = () => {
      if (!frame) frame = requestAnimationFrame(update)
    }
    update()
    target.addEventListener('scroll', soon, { passive: true })
    window.addEventListener('resize', soon)
    return () => {
      if (frame) cancelAnimationFrame(frame)
      target.removeEventListener('scroll', soon)
      window.removeEventListener('resize', soon)
    }
  }, [windowed, el])

  if (!windowed) {
    const rows = keys.map((_, i) => i)
    return { windowed, rows, padTop: 0, padBottom: 0, gap: null, list, measure }
  }
  return { windowed, ...windowRows(layout, range, keep), list, measure }
}
