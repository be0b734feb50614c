// A placeholder that a native child web view (an outside problem page) keeps covering. The view is
// created hidden and shown once its page reports loading; a page that never does is re-embedded a
// few times and then replaced by an overlay that offers a separate window.

import { AlertTriangle, ExternalLink, Loader2 } from 'lucide-react'
import { useEffect, useLayoutEffect, useRef, useState } from 'react'
import { listen } from '@/core/ipc'
import {
  closeWebview,
  embedWebview,
  PANEL_LOADED_EVENT,
  setWebviewTheme,
  setWebviewVisible,
  updateWebviewBounds,
  type PanelBounds,
  type PanelLoadInfo,
} from './appWindows'

/** The first load gets this long; each retry 4 s more (8, 12, 16, 20, 24 s). */
export const WATCHDOG_MS = 8000
export const WATCHDOG_STEP_MS = 4000
export const MAX_RETRIES = 4
/** Between closing a view and embedding it again, so the core has let go of the label. */
export const REEMBED_PAUSE_MS = 150
export const BOUNDS_POLL_MS = 500
/** After unmounting, before the hidden views are closed (a quick remount adopts them instead). */
export const CLOSE_DELAY_MS = 200
/** Views of earlier labels kept open (hidden) while mounted, so switching back is instant. */
export const KEPT_LABELS = 4

export interface EmbeddedCfPanelProps {
  label: string
  url: string
  hidden?: boolean
  dark?: boolean
  /** A new positive value closes the view and embeds it afresh. */
  reloadNonce?: number
  onOpenExternally?: () => void
  /** Told each address the panel finishes loading. */
  onNavigated?: (url: string) => void
}

/** The element's rectangle, rounded, at least 1 × 1; {0, 0, 1, 1} without an element. */
export function placeholderBounds(el: Element | null): PanelBounds {
  if (!el) return { x: 0, y: 0, width: 1, height: 1 }
  const r = el.getBoundingClientRect()
  return {
    x: Math.round(r.left),
    y: Math.round(r.top),
    width: Math.max(1, Math.round(r.width)),
    height: Math.max(1, Math.round(r.height)),
  }
}

const sameBounds = (a: PanelBounds | null, b: PanelBounds) =>
  !!a && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height

// label -> the close a clean-up scheduled. Kept per label, not per component, so a panel that the
// page moves elsewhere in its tree (a new component for the same label) adopts the view instead of
// having it closed under it.
const pendingCloses = new Map<string, number>()

function cancelClose(label: string) {
  const timer = pendingCloses.get(label)
  if (timer === undefined) return
  window.clearTimeout(timer)
  pendingCloses.delete(label)
}

function scheduleClose(label: string) {
  cancelClose(label)
  pendingCloses.set(
    label,
    window.setTimeout(() => {
      pendingCloses.delete(label)
      void closeWebview(label).catch(() => undefined)
    }, CLOSE_DELAY_MS),
  )
}

const wait = (ms: number) => new Promise<void>((resolve) => window.setTimeout(resolve, ms))

export function EmbeddedCfPanel({
  label,
  url,
  hidden = false,
  dark = false,
  reloadNonce = 0,
  onOpenExternally,
  onNavigated,
}: EmbeddedCfPanelProps) {
  const ref = useRef<HTMLDivElement | null>(null)
  // `loaded` and `failed` belong to one loading cycle, so a new label never inherits the old state.
  const cycle = `${label}\n${url}\n${reloadNonce}`
  const [state, setState] = useState<{ cycle: string; loaded: boolean; failed: boolean }>({
    cycle,
    loaded: false,
    failed: false,
  })
  const loaded = state.cycle === cycle && state.loaded
  const failed = state.cycle === cycle && state.failed

  // The latest values for the effects below, which must not re-run when these change.
  const darkRef = useRef(dark)
  const navigatedRef = useRef(onNavigated)
  useLayoutEffect(() => {
    darkRef.current = dark
    navigatedRef.current = onNavigated
  })
  // Across loading cycles: the last reload counter seen, and every label embedded, least recently
  // shown first.
  const lastNonce = useRef(0)
  const labels = useRef<string[]>([])

  useEffect(() => {
    const el = ref.current
    if (!el || !url) return
    // A change of label or address keeps the earlier views open (hidden); only an unmount closes.
    for (const l of [...labels.current, label]) cancelClose(l)
    const forced = reloadNonce !== lastNonce.current && reloadNonce > 0
    lastNonce.current = reloadNonce
    setState({ cycle, loaded: false, failed: false })

    // This label is now the most recently shown; the oldest beyond the cap are closed.
    const order = labels.current.filter((l) => l !== label)
    while (order.length > KEPT_LABELS) void closeWebview(order.shift()!).catch(() => undefined)
    labels.current = [...order, label]

    let cancelled = false
    let done = false // the page reported loading in this cycle
    let retries = 0
    let watchdog: number | null = null
    let unlisten: (() => void) | null = null
    let frame: number | null = null
    let lastBounds: PanelBounds | null = null

    const markLoaded = () => {
      done = true
      if (watchdog !== null) window.clearTimeout(watchdog)
      watchdog = null
      setState({ cycle, loaded: true, failed: false })
    }
    const markFailed = () => setState((s) => ({ cycle, loaded: s.cycle === cycle && s.loaded, failed: true }))

    void listen<unknown>(PANEL_LOADED_EVENT, (event) => {
      const payload = event.payload
      const info: Partial<PanelLoadInfo> =
        payload && typeof payload === 'object' ? (payload as PanelLoadInfo) : { label: String(payload) }
      if (cancelled || info.label !== label) return
      markLoaded()
      if (info.url && navigatedRef.current) navigatedRef.current(info.url)
    }).then(
      (off) => {
        if (cancelled) off()
        else unlisten = off
      },
      () => undefined,
    )

    const embed = () => {
      const bounds = placeholderBounds(ref.current)
      lastBounds = bounds
      armWatchdog()
      embedWebview({
        label,
        url,
        ...bounds,
        dark: darkRef.current,
        forceNavigate: retries > 0,
        visible: false,
      }).then(
        (outcome) => {
          if (cancelled) return
          if (outcome?.alreadyLoaded) markLoaded()
          else if (done) setState({ cycle, loaded: true, failed: false })
        },
        (error) => {
          console.error('[EmbeddedCfPanel] embed failed:', error)
          if (!cancelled && retries >= MAX_RETRIES) markFailed()
        },
      )
    }
    const armWatchdog = () => {
      if (watchdog !== null) window.clearTimeout(watchdog)
      watchdog = window.setTimeout(
        () => {
          watchdog = null
          if (cancelled || done) return
          if (retries >= MAX_RETRIES) return markFailed()
          retries += 1
          void closeWebview(label)
            .catch(() => undefined)
            .then(() => wait(REEMBED_PAUSE_MS))
            .then(() => {
              if (!cancelled) embed()
            })
        },
        WATCHDOG_MS + WATCHDOG_STEP_MS * retries,
      )
    }

    if (forced)
      void closeWebview(label)
        .catch(() => undefined)
        .then(() => wait(REEMBED_PAUSE_MS))
        .then(() => {
          if (!cancelled) embed()
        })
    else embed()

    // Follow the placeholder: at most one report per animation frame, only when a value changed.
    const track = () => {
      if (frame !== null) cancelAnimationFrame(frame)
      frame = requestAnimationFrame(() => {
        frame = null
        const node = ref.current
        if (cancelled || !node || node.getClientRects().length === 0) return
        const bounds = placeholderBounds(node)
        if (sameBounds(lastBounds, bounds)) return
        lastBounds = bounds
        void updateWebviewBounds({ label, ...bounds }).catch(() => undefined)
      })
    }
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(track)
    observer?.observe(el)
    window.addEventListener('resize', track)
    const poll = window.setInterval(track, BOUNDS_POLL_MS)

    return () => {
      cancelled = true
      if (frame !== null) cancelAnimationFrame(frame)
      if (watchdog !== null) window.clearTimeout(watchdog)
      unlisten?.()
      observer?.disconnect()
      window.removeEventListener('resize', track)
      window.clearInterval(poll)
      void setWebviewVisible(label, false).catch(() => undefined)
      // Every view this panel opened closes soon, unless a new cycle embeds its label first.
      for (const l of labels.current) scheduleClose(l)
    }
    // `cycle` is made of these three
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [label, url, reloadNonce])

  // On unmount the earlier labels' views are hidden too (the loading clean-up hides the current one).
  useEffect(
    () => () => {
      const current = labels.current[labels.current.length - 1]
      for (const l of labels.current) if (l !== current) void setWebviewVisible(l, false).catch(() => undefined)
    },
    [],
  )

  useEffect(() => {
    if (failed) return
    void setWebviewVisible(label, !hidden && loaded).catch(() => undefined)
  }, [label, hidden, loaded, failed])

  useEffect(() => {
    if (failed || !loaded) return
    void setWebviewTheme(label, dark).catch(() => undefined)
    // a theme chosen while the page was loading is applied once it has loaded
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dark, loaded])

  return (
    <div ref={ref} className="relative h-full w-full bg-[var(--paper)]" data-panel-label={label}>
      {failed ? (
        <div
          role="alert"
          className="absolute inset-0 flex flex-col items-center justify-center gap-3 p-6 text-center text-sm"
        >
          <AlertTriangle size={24} className="text-[var(--orange)]" aria-hidden />
          <p className="text-[var(--text)]">The problem page couldn&apos;t be embedded here.</p>
          {onOpenExternally && (
            <button
              type="button"
              onClick={onOpenExternally}
              className="flex items-center rounded-lg border border-[var(--line)] px-3 py-1.5 text-xs font-medium"
            >
              <ExternalLink size={14} aria-hidden /> Open in a window
            </button>
          )}
        </div>
      ) : !loaded ? (
        <div className="absolute inset-0 flex items-center justify-center" aria-label="Loading the problem page">
          <Loader2 size={22} className="animate-spin text-[var(--text-soft)]" aria-hidden />
        </div>
      ) : null}
    </div>
  )
}
