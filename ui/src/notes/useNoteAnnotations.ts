// The annotations and drawings of the active note, loaded from and saved to its side file, with
// undo and redo over both.
//
// A side file is written only after it was read successfully and only when its state changed since
// then: a file that could not be read is never replaced by an empty state, and a path change
// before its read answered writes nothing.

import { useCallback, useEffect, useRef, useState } from 'react'
import type { Annotation } from './annotationEngine'
import { EMPTY_SIDE_FILE, parseSideFile, serializeSideFile, type Drawing, type SideFile } from './sideFile'
import { readSidecar, writeSidecar } from './userNotes'

export const SIDE_FILE_WRITE_DELAY_MS = 450
export const HISTORY_LIMIT = 80

export interface NoteAnnotations {
  items: Annotation[]
  add: (a: Annotation) => void
  update: (id: string, patch: Partial<Annotation>) => void
  remove: (id: string, options?: { skipHistory?: boolean }) => void
  clearAll: () => void
  drawings: Drawing[]
  setDrawings: (next: Drawing[] | ((prev: Drawing[]) => Drawing[])) => void
  clearDrawings: () => void
  begin: () => void
  undo: () => void
  redo: () => void
  canUndo: boolean
  canRedo: boolean
  epoch: number
  hydrated: boolean
  /** The text of a failed read; the tools stay off and the file is left alone. */
  readError: string | null
  /** Writes the pending change now. */
  flush: () => Promise<void>
  /** Drops the pending change (the note is being deleted). */
  discard: () => void
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err)
}

export function useNoteAnnotations(path: string | null): NoteAnnotations {
  // Each piece of state names the path it belongs to, so a path change shows nothing stale.
  const [state, setState] = useState<SideFile>(EMPTY_SIDE_FILE)
  const [loadedPath, setLoadedPath] = useState<string | null>(null)
  const [readError, setReadError] = useState<{ path: string; text: string } | null>(null)
  const [epoch, setEpoch] = useState(0)
  const [historySize, setHistorySize] = useState({ path: null as string | null, past: 0, future: 0 })

  const stateRef = useRef<SideFile>(EMPTY_SIDE_FILE)
  const loadedRef = useRef<string | null>(null) // the path whose read succeeded
  const dirtyRef = useRef(false)
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null)
  const pastRef = useRef<SideFile[]>([])
  const futureRef = useRef<SideFile[]>([])

  const cancelTimer = () => {
    if (timerRef.current) clearTimeout(timerRef.current)
    timerRef.current = null
  }

  const writeNow = useCallback(async () => {
    cancelTimer()
    const target = loadedRef.current
    if (!target || !dirtyRef.current) return
    dirtyRef.current = false
    try {
      await writeSidecar(target, serializeSideFile(stateRef.current))
    } catch (err) {
      if (loadedRef.current === target) dirtyRef.current = true
      console.warn('[useNoteAnnotations] sidecar save failed:', err)
    }
  }, [])

  const schedule = useCallback(() => {
    dirtyRef.current = true
    cancelTimer()
    timerRef.current = setTimeout(() => void writeNow(), SIDE_FILE_WRITE_DELAY_MS)
  }, [writeNow])

  const syncHistory = () =>
    setHistorySize({ path: loadedRef.current, past: pastRef.current.length, future: futureRef.current.length })

  const commit = useCallback(
    (next: SideFile) => {
      if (!loadedRef.current) return // nothing may change before the file was read
      stateRef.current = next
      setState(next)
      schedule()
    },
    [schedule],
  )

  const begin = useCallback(() => {
    if (!loadedRef.current) return
    pastRef.current = [...pastRef.current, stateRef.current].slice(-HISTORY_LIMIT)
    futureRef.current = []
    syncHistory()
  }, [])

  useEffect(() => {
    // The previous path's pending change is written at once, under that path.
    void writeNow()
    loadedRef.current = null
    dirtyRef.current = false
    stateRef.current = EMPTY_SIDE_FILE
    pastRef.current = []
    futureRef.current = []
    if (!path) return
    let live = true
    readSidecar(path).then(
      (text) => {
        if (!live) return
        let file: SideFile
        try {
          file = parseSideFile(text)
        } catch (err) {
          console.warn('[userNotes] sidecar read failed:', err)
          setReadError({ path, text: errorText(err) })
          return
        }
        loadedRef.current = path
        stateRef.current = file
        setState(file)
        setLoadedPath(path)
        setHistorySize({ path, past: 0, future: 0 })
      },
      (err) => {
        if (!live) return
        console.warn('[userNotes] sidecar read failed:', err)
        setReadError({ path, text: errorText(err) })
      },
    )
    return () => {
      live = false
    }
  }, [path, writeNow])

  // Leaving the page writes what is pending.
  useEffect(() => () => void writeNow(), [writeNow])

  const add = useCallback(
    (a: Annotation) => {
      begin()
      commit({ ...stateRef.current, annotations: [...stateRef.current.annotations, a] })
    },
    [begin, commit],
  )
  const update = useCallback(
    (id: string, patch: Partial<Annotation>) => {
      begin()
      commit({
        ...stateRef.current,
        annotations: stateRef.current.annotations.map((a) => (a.id === id ? { ...a, ...patch, id } : a)),
      })
    },
    [begin, commit],
  )
  const remove = useCallback(
    (id: string, options?: { skipHistory?: boolean }) => {
      if (!options?.skipHistory) begin()
      commit({ ...stateRef.current, annotations: stateRef.current.annotations.filter((a) => a.id !== id) })
    },
    [begin, commit],
  )
  const clearAll = useCallback(() => {
    begin()
    commit({ ...stateRef.current, annotations: [] })
  }, [begin, commit])
  const setDrawings = useCallback(
    (next: Drawing[] | ((prev: Drawing[]) => Drawing[])) => {
      const drawings = typeof next === 'function' ? next(stateRef.current.drawings) : next
      commit({ ...stateRef.current, drawings })
    },
    [commit],
  )
  const clearDrawings = useCallback(() => {
    begin()
    commit({ ...stateRef.current, drawings: [] })
  }, [begin, commit])

  const step = useCallback(
    (from: React.MutableRefObject<SideFile[]>, to: React.MutableRefObject<SideFile[]>) => {
      const previous = from.current.at(-1)
      if (!previous || !loadedRef.current) return
      from.current = from.current.slice(0, -1)
      to.current = [...to.current, stateRef.current].slice(-HISTORY_LIMIT)
      syncHistory()
      setEpoch((e) => e + 1)
      commit(previous)
    },
    [commit],
  )
  const undo = useCallback(() => step(pastRef, futureRef), [step])
  const redo = useCallback(() => step(futureRef, pastRef), [step])

  const discard = useCallback(() => {
    cancelTimer()
    dirtyRef.current = false
  }, [])

  const hydrated = path !== null && loadedPath === path
  return {
    items: hydrated ? state.annotations : [],
    add,
    update,
    remove,
    clearAll,
    drawings: hydrated ? state.drawings : [],
    setDrawings,
    clearDrawings,
    begin,
    undo,
    redo,
    canUndo: hydrated && historySize.path === path && historySize.past > 0,
    canRedo: hydrated && historySize.path === path && historySize.future > 0,
    epoch,
    hydrated,
    readError: readError && readError.path === path ? readError.text : null,
    flush: writeNow,
    discard,
  }
}
