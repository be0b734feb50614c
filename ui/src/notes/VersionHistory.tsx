// The version dialog of a note: its local snapshots, one previewed, two compared line by line (or a
// snapshot against the text in the editor), and a restore that first keeps the current text as a
// snapshot of its own, so a restore can always be undone.

import { useEffect, useRef, useState } from 'react'
import { History, X } from 'lucide-react'
import { Modal } from '@/core/components/Modal'
import { useShortcuts } from '@/core/shortcuts'
import { lineDiff, type DiffLine } from './lineDiff'
import * as un from './userNotes'

export interface VersionHistoryProps {
  path: string
  /** The note's text as the editor holds it now. */
  text: string
  onRestore: (text: string) => void
  onClose: () => void
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err))

const CURRENT = 'current'
const GUTTER: Record<DiffLine['kind'], string> = { add: '+', del: '−', same: ' ', skip: ' ' }
const LINE_CLASS: Record<DiffLine['kind'], string> = {
  add: 'diff-add bg-emerald-500/15 text-emerald-800 dark:text-emerald-200',
  del: 'diff-del bg-red-500/15 text-red-800 dark:text-red-200',
  same: 'diff-same',
  skip: 'diff-skip opacity-60',
}

// A snapshot of a short note would read "0.0 KB": under a kilobyte it shows its bytes.
export const snapshotSize = (bytes: number) => (bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`)

type Side = { id: string; text: string | null; error: string | null }

export function VersionHistory({ path, text, onRestore, onClose }: VersionHistoryProps) {
  const [versions, setVersions] = useState<un.NoteVersion[] | null>(null)
  const [listError, setListError] = useState<string | null>(null)
  const [chosen, setChosen] = useState<Side | null>(null)
  const [comparing, setComparing] = useState(false)
  const [other, setOther] = useState<Side | null>(null)
  const [restoreError, setRestoreError] = useState<string | null>(null)
  const [restoring, setRestoring] = useState(false)

  useEffect(() => {
    let live = true
    un.listVersions(path).then(
      (rows) => live && setVersions(rows),
      (err) => {
        if (!live) return
        setVersions([])
        setListError(errorText(err))
      },
    )
    return () => {
      live = false
    }
  }, [path])

  useShortcuts([{ keys: 'Escape', anyModifiers: true, typing: true, preventDefault: false, run: () => onClose() }])

  // The latest choice of each side; an answer that arrives for an earlier one is dropped.
  const wanted = useRef({ chosen: '', other: '' })
  const read = async (which: 'chosen' | 'other', id: string) => {
    const put = which === 'chosen' ? setChosen : setOther
    wanted.current[which] = id
    if (id === CURRENT) return put({ id, text, error: null })
    put({ id, text: null, error: null })
    let side: Side
    try {
      side = { id, text: await un.readVersion(path, id), error: null }
    } catch (err) {
      side = { id, text: null, error: errorText(err) }
    }
    if (wanted.current[which] === id) put(side)
  }
  const choose = (id: string) => void read('chosen', id)
  const compareWith = (id: string) => void read('other', id)

  const restore = async () => {
    if (chosen?.text == null) return
    setRestoring(true)
    setRestoreError(null)
    try {
      await un.snapshotNote(path, text)
    } catch (err) {
      setRestoreError(`Could not keep a snapshot of the current version: ${errorText(err)}`)
      setRestoring(false)
      return
    }
    onRestore(chosen.text)
    onClose()
  }

  const count = versions?.length ?? 0
  const diff = comparing && chosen?.text != null && other?.text != null ? lineDiff(chosen.text, other.text) : null

  const pane = () => {
    if (!chosen) return <p className="m-auto text-sm opacity-70">Select a snapshot to preview it.</p>
    if (chosen.error) return <p className="text-sm text-red-600">{chosen.error}</p>
    if (chosen.text == null) return <p className="text-sm opacity-70">Loading…</p>
    if (!comparing) return <pre className="whitespace-pre-wrap break-words font-mono text-xs">{chosen.text}</pre>
    if (!other)
      return <p className="m-auto text-sm opacity-70">Pick a second version (or “current”) to compare against.</p>
    if (other.error) return <p className="text-sm text-red-600">{other.error}</p>
    if (!diff) return <p className="text-sm opacity-70">Loading…</p>
    if (!diff.length) return <p className="m-auto text-sm opacity-70">These two versions are identical.</p>
    return (
      <div className="font-mono text-xs" data-testid="version-diff">
        {diff.map((line, i) => (
          <div key={i} className={`flex ${LINE_CLASS[line.kind]}`} data-kind={line.kind}>
            <span className="w-5 shrink-0 select-none text-center opacity-70">{GUTTER[line.kind]}</span>
            <span className="whitespace-pre-wrap break-words">{line.text || ' '}</span>
          </div>
        ))}
      </div>
    )
  }

  return (
    <Modal label="Version history" onBackdrop={onClose} maxHeight="40rem" maxWidth="56rem">
      <div className="flex items-center gap-2 border-b border-[var(--line)] px-4 py-3">
        <History size={16} />
        <div className="flex-1">
          <h2 className="text-base font-semibold">Version history</h2>
          <p className="text-xs opacity-70">
            {count} local {count === 1 ? 'snapshot' : 'snapshots'}
          </p>
        </div>
        <button
          type="button"
          title="Compare two versions"
          aria-pressed={comparing}
          disabled={!chosen}
          className={`rounded border border-[var(--line)] px-2 py-1 text-xs disabled:opacity-40 ${comparing ? 'bg-[var(--surface-2)]' : ''}`}
          onClick={() => {
            setComparing((c) => !c)
            wanted.current.other = ''
            setOther(null)
          }}
        >
          Compare
        </button>
        <button type="button" aria-label="Close" className="rounded p-1 hover:bg-[var(--surface-2)]" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="flex min-h-[18rem] flex-1 overflow-hidden">
        <ul className="w-64 shrink-0 overflow-auto border-r border-[var(--line)] p-2 text-sm">
          {versions === null && <li className="p-2 opacity-70">Loading…</li>}
          {listError && <li className="p-2 text-red-600">{listError}</li>}
          {versions?.length === 0 && !listError && (
            <li className="p-2 text-xs opacity-70">
              No snapshots yet. They are captured automatically as you edit this note.
            </li>
          )}
          {versions?.map((v) => (
            <li key={v.id} className="flex items-center gap-1">
              <button
                type="button"
                aria-pressed={chosen?.id === v.id}
                className={`flex flex-1 justify-between gap-2 rounded px-2 py-1.5 text-left ${chosen?.id === v.id ? 'bg-[var(--surface-2)] font-medium' : 'hover:bg-[var(--surface-2)]'}`}
                onClick={() => choose(v.id)}
              >
                <span>{new Date(v.at).toLocaleString()}</span>
                <span className="text-xs opacity-60">{snapshotSize(v.size)}</span>
              </button>
              {comparing && (
                <button
                  type="button"
                  title="Compare against this version"
                  aria-pressed={other?.id === v.id}
                  className={`rounded px-1.5 py-1 text-xs ${other?.id === v.id ? 'bg-[var(--blue-fill)] text-white' : 'border border-[var(--line)]'}`}
                  onClick={() => compareWith(v.id)}
                >
                  vs
                </button>
              )}
            </li>
          ))}
          {comparing && (
            <li className="mt-1">
              <button
                type="button"
                aria-pressed={other?.id === CURRENT}
                className={`w-full rounded px-2 py-1.5 text-left text-xs ${other?.id === CURRENT ? 'bg-[var(--blue-fill)] text-white' : 'border border-[var(--line)]'}`}
                onClick={() => compareWith(CURRENT)}
              >
                Compare against current note
              </button>
            </li>
          )}
        </ul>
        <div className="flex min-w-0 flex-1 flex-col overflow-auto p-3">{pane()}</div>
      </div>
      {restoreError && (
        <p className="border-t border-[var(--line)] px-4 py-2 text-xs text-red-600" role="alert">
          {restoreError}
        </p>
      )}
      <div className="flex items-center gap-2 border-t border-[var(--line)] px-4 py-3">
        <p className="flex-1 text-xs opacity-70">
          Snapshots are stored locally alongside your notes. Restoring keeps a snapshot of the current version first, so
          it can be undone.
        </p>
        <button type="button" className="rounded border border-[var(--line)] px-3 py-1.5 text-sm" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          disabled={chosen?.text == null || restoring}
          className="rounded bg-[var(--blue-fill)] px-3 py-1.5 text-sm text-white disabled:opacity-40"
          onClick={() => void restore()}
        >
          Restore this version
        </button>
      </div>
    </Modal>
  )
}
