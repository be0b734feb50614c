// The exam's integrity monitor. While the attempt is live it keeps one integrity session open in the
// native core and turns what it sees (leaving the exam, clipboard use, suspicious shortcuts, leaving
// fullscreen, idleness, the native watcher's findings, the webcam's reports) into integrity events.
// Each event goes, in this order, to the counters, to the live risk engine, to the session's hash
// chain (with its evidence image stored once the chain has numbered the event) and to the page.
//
// Native calls are best effort: a failure is logged and the exam goes on, without the chain when
// the session could not be opened.

import { useCallback, useEffect, useRef, useState } from 'react'
import { every, monotonic, now as clockNow } from '@/core/clock'
import { listen, type UnlistenFn } from '@/core/ipc'
import {
  appOwnsForeground,
  integrityLogEvent,
  integrityPoke,
  integrityStartSession,
  integrityStopSession,
  integrityStoreEvidence,
} from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'
import { onFocusChanged } from '@/core/windowFocus'
import { integrityKey, type AntiCheat } from '@/assessments/attemptModel'
import { pulseClock } from '@/assessments/oaClock'
import { describeEvent, type IntegrityPolicy } from '@/assessments/policies'
import { createRiskEngine, type RiskEngine } from '@/assessments/riskEngine'
import { FingerprintSet } from './fingerprint'
import {
  IDLE_CHECK_MS,
  IDLE_LIMIT_MS,
  RECENT_PASTE_WINDOW_MS,
  SHORT_PASTE_CHARS,
  SHORTCUT_REPEAT_MS,
  ZERO_COUNTS,
  clipboardBlocks,
  countEvent,
  externalPasteConfidence,
  shortcutName,
} from './monitorRules'

/** An integrity event as the monitor builds, counts and logs it. */
export interface MonitorEvent {
  type: string
  t: number
  detail: Record<string, unknown>
  severity: string
  confidence: number
  awayMs?: number
  idleMs?: number
}

/** The event as handed to the page, with the catalogue's warning text when it has one. */
export type MonitorEventWithWarning = MonitorEvent & { warn?: string | null }

/** The attempt's own counters, and those only the live monitor keeps. */
export interface MonitorCounts extends Omit<AntiCheat, 'log'> {
  externalPastes: number
  blockedCount: number
  flaggedApps: number
  displayChanges: number
  shortcutCount: number
}

export interface MonitorOptions {
  active: boolean
  attemptId: string | undefined
  policy: IntegrityPolicy
  onEvent(event: MonitorEventWithWarning): void
  ignoreIdle: boolean
}

export interface IntegrityMonitor {
  counts: MonitorCounts
  risk: { score: number; level: string }
  /** Entry point for other sources (the webcam): type, detail, confidence, evidence image bytes. */
  report(type: string, detail?: Record<string, unknown>, confidence?: number, evidence?: Uint8Array | null): void
  /**
   * Stops taking observations and resolves once every log and evidence call already made, and a
   * session still being opened, has settled (errors ignored). The session stays open; the chain
   * heads read after this stay as they are until `resume` or the stop.
   */
  quiesce(): Promise<void>
  /** Takes observations again in the same session after a quiesce. */
  resume(): void
}

type Emit = (
  type: string,
  detail?: Record<string, unknown>,
  confidence?: number | null,
  evidence?: Uint8Array | null,
) => void

/** What one start of the monitor shares with the hook. */
interface Run {
  emit: Emit
  stop(): void
}

/** Shared across runs: the quiet switch and the native calls still in flight. */
interface Flight {
  quiet: boolean
  pending: Set<Promise<unknown>>
}

interface Hooks {
  options(): MonitorOptions
  flight: Flight
  setCounts(update: (counts: MonitorCounts) => MonitorCounts): void
  setRisk(risk: { score: number; level: string }): void
}

// Watcher findings kept while the session's id is still on its way (the baseline is a few).
const EARLY_FINDINGS = 64

function track(flight: Flight, promise: Promise<unknown>): void {
  const settled = promise.then(
    () => undefined,
    () => undefined,
  )
  flight.pending.add(settled)
  void settled.then(() => flight.pending.delete(settled))
}

function isFullscreen(): boolean {
  const doc = document as Document & { webkitFullscreenElement?: Element | null }
  return Boolean(doc.fullscreenElement ?? doc.webkitFullscreenElement)
}

function closestMarked(node: Node | null | undefined, attribute: string): boolean {
  const element = node instanceof Element ? node : (node?.parentElement ?? null)
  return element?.closest(`[${attribute}]`) != null
}

/** The text a copy or cut takes: a text field's selected range, else the document selection. */
function selectedText(event: Event): string {
  const target = event.target
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLInputElement) {
    const { selectionStart, selectionEnd, value } = target
    if (selectionStart !== null && selectionEnd !== null && selectionEnd > selectionStart)
      return value.slice(selectionStart, selectionEnd)
  }
  return window.getSelection()?.toString() ?? ''
}

function clipboardText(event: ClipboardEvent): string {
  const data = event.clipboardData
  if (!data) return ''
  return data.getData('text/plain') || data.getData('text') || ''
}

function cancel(event: Event): void {
  event.preventDefault()
  event.stopPropagation()
}

function startRun(attemptId: string, hooks: Hooks): Run {
  const { flight } = hooks
  const policy = hooks.options().policy
  const engine: RiskEngine = createRiskEngine(policy)
  const copied = new FingerprintSet()
  const cleanups: (() => void)[] = []
  const lastShortcut = new Map<string, number>()
  let externalPasteTimes: number[] = []
  let stopped = false
  let sessionId: string | null = null
  let awaySince: number | null = null
  let returnedAt: number | null = null
  let lastInput = monotonic()
  let windowFocused = true

  const emitEvent = (
    type: string,
    detail: Record<string, unknown> = {},
    confidence?: number | null,
    evidence?: Uint8Array | null,
    always = false,
  ) => {
    if (stopped || (flight.quiet && !always)) return
    const described = describeEvent(type, detail)
    const fullDetail: Record<string, unknown> = { ...detail, mono: Math.round(monotonic()) }
    const event: MonitorEvent = {
      type,
      t: clockNow(),
      detail: fullDetail,
      severity: described.severity,
      confidence: typeof confidence === 'number' && Number.isFinite(confidence) ? confidence : described.confidence,
    }
    if (typeof detail.awayMs === 'number') event.awayMs = detail.awayMs
    if (typeof detail.idleMs === 'number') event.idleMs = detail.idleMs
    hooks.setCounts((counts) => countEvent(counts, event))
    hooks.setRisk(engine.add({ ...event }))
    if (sessionId !== null) {
      const session = sessionId
      track(
        flight,
        integrityLogEvent(session, event).then(
          ({ seq }) => {
            if (!evidence) return
            return integrityStoreEvidence(session, seq, evidence).catch((err: unknown) =>
              console.warn('[integrity] evidence store failed:', err),
            )
          },
          (err: unknown) => console.warn('[integrity] log failed:', err),
        ),
      )
    }
    hooks.options().onEvent({ ...event, warn: described.warn })
  }
  const emit: Emit = (type, detail, confidence, evidence) => emitEvent(type, detail, confidence, evidence)

  const poke = () => {
    if (sessionId !== null) integrityPoke(sessionId).catch(() => {})
  }
  // An absence is opened and closed only while observing, so the chain never holds half of one.
  const leave = (source: 'visibility' | 'window') => {
    if (awaySince !== null || flight.quiet) return
    awaySince = monotonic()
    emit('tab_switch', { source })
    poke()
  }
  const comeBack = (source: 'visibility' | 'window') => {
    if (awaySince === null || flight.quiet) return
    const awayMs = Math.round(monotonic() - awaySince)
    awaySince = null
    emit('tab_return', { awayMs, source })
    returnedAt = monotonic()
    poke()
  }

  const on = (target: Document | Window, type: string, handler: (event: Event) => void, capture: boolean) => {
    target.addEventListener(type, handler, { capture, passive: false })
    cleanups.push(() => target.removeEventListener(type, handler, { capture }))
  }

  const addUnlisten = (promise: Promise<UnlistenFn>, tag: string) => {
    promise.then(
      (unlisten) => {
        if (stopped) unlisten()
        else cleanups.push(unlisten)
      },
      (err: unknown) => console.warn(tag, err),
    )
  }

  // Native watcher findings of this session. The watcher reports what already runs as soon as the
  // session opens, possibly before its id reaches the page: the listener is in place before the
  // session is asked for, and findings that come before the id are kept until it is known.
  const early: { sessionId?: unknown; type?: unknown; detail?: unknown }[] = []
  const finding = (payload: { sessionId?: unknown; type?: unknown; detail?: unknown }) => {
    if (payload?.sessionId !== sessionId || typeof payload.type !== 'string') return
    const detail =
      payload.detail && typeof payload.detail === 'object' ? (payload.detail as Record<string, unknown>) : {}
    emit(payload.type, detail)
  }
  const watcherListening = listen<{ sessionId?: unknown; type?: unknown; detail?: unknown }>(
    'integrity://event',
    ({ payload }) => {
      if (stopped) return
      if (sessionId === null) {
        if (early.length < EARLY_FINDINGS) early.push(payload)
        return
      }
      finding(payload)
    },
  )
  addUnlisten(watcherListening, '[integrity] listen failed:')

  // Session
  const wasOpenedBefore = readLocal(integrityKey(attemptId)) === '1'
  track(
    flight,
    watcherListening
      .catch(() => undefined)
      .then(() =>
        integrityStartSession(attemptId, {
          key: policy.key,
          clipboard: policy.clipboard,
          watchProcesses: policy.watchProcesses,
          watchDisplays: policy.watchDisplays,
        }),
      )
      .then(
        (id) => {
          if (stopped) {
            integrityStopSession(id).catch(() => {})
            return
          }
          sessionId = id
          writeLocal(integrityKey(attemptId), '1')
          // part of opening the session, so it is chained even while observations are held back
          if (wasOpenedBefore) emitEvent('session_resumed', {}, null, null, true)
          for (const payload of early.splice(0)) finding(payload)
        },
        (err: unknown) => console.warn('[integrity] session start failed:', err),
      ),
  )

  // Leaving and returning
  on(
    document,
    'visibilitychange',
    () => {
      if (document.visibilityState === 'hidden') leave('visibility')
      else comeBack('visibility')
    },
    false,
  )
  addUnlisten(
    onFocusChanged((focused) => {
      if (stopped) return
      windowFocused = focused
      pulseClock()
      if (focused) {
        comeBack('window')
        return
      }
      appOwnsForeground()
        .then(
          (owns) => owns === true,
          () => false,
        )
        .then((owns) => {
          // the window may have come back while the question was out
          if (!owns && !stopped && !windowFocused) leave('window')
        })
    }),
    '[integrity] focus listen failed:',
  )

  // Clipboard
  const blocks = () => clipboardBlocks(hooks.options().policy.clipboard)
  on(
    document,
    'copy',
    (event) => {
      const selection = window.getSelection()
      const fromStatement =
        closestMarked(selection && selection.rangeCount > 0 ? selection.anchorNode : null, 'data-oa-nocopy') ||
        closestMarked(event.target as Node | null, 'data-oa-nocopy')
      if (blocks().statementCopy && fromStatement) {
        cancel(event)
        emit('copy_blocked', {})
        return
      }
      copied.add(selectedText(event))
      emit('copy', {})
    },
    true,
  )
  on(
    document,
    'cut',
    (event) => {
      copied.add(selectedText(event))
      emit('cut', {})
    },
    true,
  )
  // The code editor draws only the lines in view and puts the whole selection on the clipboard
  // itself, so once the event has passed every handler, what it wrote is remembered as well.
  const rememberWritten = (event: Event) => {
    // a copy the monitor refused never gets this far
    if (stopped) return
    const written = clipboardText(event as ClipboardEvent)
    if (written) copied.add(written)
  }
  on(window, 'copy', rememberWritten, false)
  on(window, 'cut', rememberWritten, false)
  on(
    document,
    'paste',
    (event) => {
      const text = clipboardText(event as ClipboardEvent)
      const chars = text.length
      if (closestMarked(event.target as Node | null, 'data-oa-paste-ok')) {
        emit('paste', { chars, origin: 'testcase' })
        return
      }
      if (chars === 0) {
        emit('paste', { chars: 0, origin: 'unknown' })
        return
      }
      if (copied.has(text)) {
        emit('paste', { chars, origin: 'internal' })
        return
      }
      if (chars < SHORT_PASTE_CHARS) {
        emit('paste', { chars, origin: 'short' })
        return
      }
      const now = monotonic()
      const sinceReturnMs = returnedAt === null ? null : Math.round(now - returnedAt)
      externalPasteTimes = externalPasteTimes.filter((at) => now - at <= RECENT_PASTE_WINDOW_MS)
      const recentPastes = externalPasteTimes.length
      externalPasteTimes.push(now)
      const detail = { chars, origin: 'external', sinceReturnMs, recentPastes }
      if (blocks().externalPaste) {
        cancel(event)
        emit('paste_blocked', detail)
      } else {
        emit('paste_external', detail, externalPasteConfidence(chars, sinceReturnMs, recentPastes))
      }
    },
    true,
  )

  // Shortcuts and input
  const noteInput = () => {
    lastInput = monotonic()
  }
  on(
    window,
    'keydown',
    (event) => {
      noteInput()
      const name = shortcutName(event as KeyboardEvent)
      if (name === null) return
      const now = monotonic()
      const last = lastShortcut.get(name)
      if (last !== undefined && now - last < SHORTCUT_REPEAT_MS) return
      lastShortcut.set(name, now)
      emit('shortcut', { key: name })
    },
    true,
  )
  for (const type of ['mousemove', 'mousedown', 'wheel']) on(window, type, noteInput, true)

  // Fullscreen
  let wasFullscreen = isFullscreen()
  const onFullscreenChange = () => {
    const now = isFullscreen()
    // one change may arrive under both the standard and the prefixed name
    if (!now && wasFullscreen && hooks.options().policy.requireFullscreen) emit('fullscreen_exit', {})
    wasFullscreen = now
  }
  on(document, 'fullscreenchange', onFullscreenChange, false)
  on(document, 'webkitfullscreenchange', onFullscreenChange, false)

  // Idleness
  const stopIdleChecks = every(IDLE_CHECK_MS, () => {
    const now = monotonic()
    if (hooks.options().ignoreIdle) {
      lastInput = now
      return
    }
    if (now - lastInput >= IDLE_LIMIT_MS) {
      const idleMs = Math.round(now - lastInput)
      lastInput = now
      emit('idle', { idleMs })
    }
  })
  cleanups.push(stopIdleChecks)

  return {
    emit,
    stop() {
      if (stopped) return
      stopped = true
      for (const cleanup of cleanups.splice(0)) cleanup()
      const session = sessionId
      sessionId = null
      if (session !== null) integrityStopSession(session).catch(() => {})
    },
  }
}

export function useIntegrityMonitor(options: MonitorOptions): IntegrityMonitor {
  const { active, attemptId } = options
  const [counts, setCounts] = useState<MonitorCounts>(ZERO_COUNTS)
  const [risk, setRisk] = useState<{ score: number; level: string }>({ score: 0, level: 'low' })
  const latest = useRef(options)
  const flight = useRef<Flight>({ quiet: false, pending: new Set() })
  const run = useRef<Run | null>(null)

  useEffect(() => {
    latest.current = options
  })

  useEffect(() => {
    if (!active || !attemptId) return
    flight.current.quiet = false
    const current = startRun(attemptId, {
      options: () => latest.current,
      flight: flight.current,
      setCounts,
      setRisk,
    })
    run.current = current
    return () => {
      current.stop()
      if (run.current === current) run.current = null
    }
  }, [active, attemptId])

  const report = useCallback<IntegrityMonitor['report']>((type, detail, confidence, evidence) => {
    run.current?.emit(type, detail ?? {}, confidence, evidence)
  }, [])

  const quiesce = useCallback(async () => {
    const { current } = flight
    current.quiet = true
    while (current.pending.size > 0) await Promise.all([...current.pending])
  }, [])

  const resume = useCallback(() => {
    flight.current.quiet = false
  }, [])

  return { counts, risk, report, quiesce, resume }
}
