// The write effect of the open documents: it performs the writes the state asks for (openDocs.ts),
// waits out the quiet spell of an edit, keeps to one write per document at a time, adds the
// snapshots that are due, and on leaving the page sends every unsaved text at once (the window's
// close waits for the commands already sent, not for timers).

import { useEffect, useLayoutEffect, useMemo, useRef } from 'react'
import type { Store } from '@/core/store'
import type { NoteSaveResult } from './commands'
import {
  AUTOSAVE_MS,
  cancelled,
  quietEnded,
  snapshotDue,
  unsavedTexts,
  writeAsked,
  writeBegun,
  writeFailed,
  writesToBegin,
  written,
  type OpenDocs,
  type SnapshotRule,
  type WriteAsk,
} from './openDocs'
import * as un from './userNotes'

export interface DocWriteEvents {
  /** A write reached the disk. */
  onWritten?: (path: string, result: NoteSaveResult) => void
  onFailed?: (path: string, err: unknown) => void
}

export interface DocWrites {
  /** Asks for a write of `path` at once; answers whether the disk took it (true when it is not open). */
  writeNow(path: string, snapshot: SnapshotRule): Promise<boolean>
  /** Settles once no write is asked for or under way under the paths. */
  idle(affected: (path: string) => boolean): Promise<void>
  /** Leaving: drops every wait and sends the unsaved texts now, answering nothing back to the state. */
  leave(): void
  /** Stops listening; writes under way still land in the state. */
  stop(): void
}

export function startDocWrites(store: Store<OpenDocs>, events: DocWriteEvents = {}): DocWrites {
  const timers = new Map<string, { ask: WriteAsk; timer: ReturnType<typeof setTimeout> }>()
  // Who waits for the end of a path's next write, and who for a quiet path.
  const waiting = new Map<string, ((ok: boolean) => void)[]>()
  let idleWaits: { affected: (path: string) => boolean; done: () => void }[] = []

  const settle = (path: string, ok: boolean) => {
    const list = waiting.get(path)
    waiting.delete(path)
    for (const done of list ?? []) done(ok)
  }

  const begin = (path: string) => {
    const ask = store.get().asks[path]
    store.update((s) => writeBegun(s, path))
    const text = store.get().writing[path]
    if (text === undefined || !ask) return
    const takers = waiting.get(path) ?? []
    waiting.delete(path)
    un.writeNote(path, text).then(
      (result) => {
        const now = Date.now()
        const snapshot = snapshotDue(store.get(), path, now, ask.snapshot)
        store.update((s) => written(s, path, text, result, snapshot ? now : undefined))
        if (snapshot) un.snapshotNote(path, text).catch((err) => console.warn('[NotesPage] snapshot failed:', err))
        events.onWritten?.(path, result)
        for (const done of takers) done(true)
      },
      (err) => {
        console.warn('[NotesPage] save failed:', err)
        store.update((s) => writeFailed(s, path))
        events.onFailed?.(path, err)
        for (const done of takers) done(false)
      },
    )
  }

  let pumping = false
  let again = false
  const pump = () => {
    if (pumping) {
      again = true
      return
    }
    pumping = true
    try {
      do {
        again = false
        const state = store.get()
        for (const [path, t] of [...timers]) {
          if (state.asks[path] === t.ask) continue
          clearTimeout(t.timer)
          timers.delete(path)
        }
        for (const [path, ask] of Object.entries(state.asks)) {
          if (ask.at !== 'quiet' || timers.has(path)) continue
          const timer = setTimeout(() => {
            timers.delete(path)
            store.update((s) => quietEnded(s, path, ask))
          }, AUTOSAVE_MS)
          timers.set(path, { ask, timer })
        }
        // an ask dropped before it began (a cancel, a close) tells its takers nothing reached the disk
        for (const path of [...waiting.keys()]) if (!state.asks[path]) settle(path, false)
        for (const path of writesToBegin(state)) begin(path)
        const after = store.get()
        const busy = [...Object.keys(after.asks), ...Object.keys(after.writing)]
        const quiet = idleWaits.filter((w) => !busy.some(w.affected))
        idleWaits = idleWaits.filter((w) => !quiet.includes(w))
        for (const w of quiet) w.done()
      } while (again)
    } finally {
      pumping = false
    }
  }
  const unsubscribe = store.subscribe(pump)
  // asks left by an earlier run (the page mounted again) are taken up at once
  pump()

  return {
    writeNow(path, snapshot) {
      if (!store.get().docs[path]) return Promise.resolve(true)
      return new Promise((resolve) => {
        waiting.set(path, [...(waiting.get(path) ?? []), resolve])
        store.update((s) => writeAsked(s, path, snapshot))
        pump()
      })
    },
    idle(affected) {
      return new Promise((resolve) => {
        idleWaits.push({ affected, done: resolve })
        pump()
      })
    },
    leave() {
      store.update((s) => cancelled(s))
      for (const [path, text] of unsavedTexts(store.get())) un.writeNote(path, text).catch(() => undefined)
    },
    stop() {
      unsubscribe()
      for (const t of timers.values()) clearTimeout(t.timer)
      timers.clear()
    },
  }
}

/**
 * The page's write effect over `store`, running while the page is mounted: on leaving it (the
 * window's close, or the page going away) every unsaved document is sent to the disk.
 */
export function useDocWrites(store: Store<OpenDocs>, events: DocWriteEvents): DocWrites {
  const latest = useRef(events)
  useLayoutEffect(() => {
    latest.current = events
  })
  const running = useRef<DocWrites | null>(null)
  useEffect(() => {
    const writes = startDocWrites(store, {
      onWritten: (path, result) => latest.current.onWritten?.(path, result),
      onFailed: (path, err) => latest.current.onFailed?.(path, err),
    })
    running.current = writes
    window.addEventListener('beforeunload', writes.leave)
    return () => {
      window.removeEventListener('beforeunload', writes.leave)
      writes.leave()
      writes.stop()
      running.current = null
    }
  }, [store])
  return useMemo<DocWrites>(
    () => ({
      writeNow: (path, snapshot) => running.current?.writeNow(path, snapshot) ?? Promise.resolve(false),
      idle: (affected) => running.current?.idle(affected) ?? Promise.resolve(),
      leave: () => running.current?.leave(),
      stop: () => running.current?.stop(),
    }),
    [],
  )
}
