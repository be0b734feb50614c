// The utility rail of the active note: outline, statistics, backlinks, tags and file properties.

import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import type { Backlink } from './explorerModel'
import { relativeTime } from './explorerModel'
import { noteStats, noteTags, outline } from './noteText'
import { baseName, displayName, folderOf } from './userNotes'

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

function Panel({
  title,
  count,
  open: initial,
  children,
}: {
  title: string
  count?: number
  open: boolean
  children: ReactNode
}) {
  const [open, setOpen] = useState(initial)
  return (
    <section className="border-b border-[var(--border)] py-2">
      <button
        type="button"
        className="flex w-full items-center justify-between px-3 py-1 text-xs font-semibold uppercase tracking-wide opacity-80"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span>{title}</span>
        {count !== undefined && count > 0 && <span className="rounded-full bg-[var(--surface-2)] px-1.5">{count}</span>}
      </button>
      {open && <div className="px-3 pt-1 text-sm">{children}</div>}
    </section>
  )
}

export interface NoteRailProps {
  path: string
  text: string
  created?: number
  modified?: number
  size?: number
  backlinks: Backlink[]
  activeHeading: string | null
  onJump: (id: string, text: string) => void
  onOpen: (path: string) => void
  onTag: (tag: string) => void
}

export function NoteRail(props: NoteRailProps) {
  const { path, text, backlinks, activeHeading } = props
  const entries = useMemo(() => outline(text), [text])
  const stats = useMemo(() => noteStats(text), [text])
  const tags = useMemo(() => noteTags(text), [text])
  const top = entries.length ? Math.min(...entries.map((e) => e.depth)) : 1
  const activeRef = useRef<HTMLButtonElement>(null)
  useEffect(() => activeRef.current?.scrollIntoView?.({ block: 'nearest' }), [activeHeading])
  const name = displayName(path)
  const statRows: [string, ReactNode][] = [
    ['Words', stats.words],
    ['Characters', stats.characters],
    ['Reading time', `${stats.readingMinutes} min`],
    ['Paragraphs', stats.paragraphs],
    ['Images', stats.images],
    ['Tables', stats.tables],
    ['Code blocks', stats.codeBlocks],
    ['Lines', stats.lines],
  ]
  return (
    <aside className="h-full overflow-auto" data-testid="note-rail" aria-label="Utility rail">
      <Panel title="Outline" count={entries.length} open>
        {entries.length === 0 ? (
          <p className="opacity-70">
            No headings yet. Add a <code>#</code> heading to build an outline.
          </p>
        ) : (
          entries.map((e, i) => (
            <button
              key={`${e.id}-${i}`}
              ref={e.id === activeHeading ? activeRef : undefined}
              type="button"
              className={`block w-full truncate rounded py-0.5 text-left hover:bg-[var(--surface-2)] ${e.id === activeHeading ? 'font-semibold text-[var(--accent)]' : ''}`}
              style={{ paddingLeft: 8 + 12 * (e.depth - top) }}
              aria-current={e.id === activeHeading ? 'location' : undefined}
              onClick={() => props.onJump(e.id, e.text)}
            >
              {e.text}
            </button>
          ))
        )}
      </Panel>
      <Panel title="Statistics" open>
        <dl className="grid grid-cols-2 gap-y-0.5">
          {statRows.map(([k, v]) => (
            <div key={k} className="contents">
              <dt className="opacity-70">{k}</dt>
              <dd className="text-right tabular-nums">{v}</dd>
            </div>
          ))}
          {stats.tasks > 0 && (
            <div className="col-span-2 mt-1 flex flex-wrap justify-between">
              <dt className="opacity-70">Tasks</dt>
              <dd>
                {stats.doneTasks} / {stats.tasks}
              </dd>
              <dd className="mt-1 h-1.5 w-full rounded bg-[var(--surface-2)]" aria-hidden>
                <div
                  className="h-full rounded bg-[var(--accent)]"
                  style={{ width: `${(100 * stats.doneTasks) / stats.tasks}%` }}
                />
              </dd>
            </div>
          )}
        </dl>
      </Panel>
      <Panel title="Backlinks" count={backlinks.length} open>
        {backlinks.length === 0 ? (
          <p className="opacity-70">
            No other note links here yet. Write <code>[[{name || 'Note'}]]</code> in another note to create a link.
          </p>
        ) : (
          backlinks.map((b) => (
            <button
              key={b.path}
              type="button"
              className="mb-1 block w-full rounded p-1 text-left hover:bg-[var(--surface-2)]"
              onClick={() => props.onOpen(b.path)}
            >
              <span className="block font-medium">{displayName(b.path)}</span>
              <span className="block truncate text-xs opacity-70">{b.context}</span>
            </button>
          ))
        )}
      </Panel>
      <Panel title="Tags" count={tags.length} open>
        {tags.length === 0 ? (
          <p className="opacity-70">
            No tags. Type <code>#algorithms</code> anywhere in the note to tag it.
          </p>
        ) : (
          <div className="flex flex-wrap gap-1">
            {tags.map((t) => (
              <button
                key={t}
                type="button"
                className="rounded-full bg-[var(--surface-2)] px-2 py-0.5 text-xs"
                onClick={() => props.onTag(`#${t}`)}
              >
                #{t}
              </button>
            ))}
          </div>
        )}
      </Panel>
      <Panel title="Properties" open={false}>
        <dl className="grid grid-cols-[auto_1fr] gap-x-2 gap-y-0.5">
          <dt className="opacity-70">Folder</dt>
          <dd className="truncate">{folderOf(path) || 'Notes root'}</dd>
          <dt className="opacity-70">File</dt>
          <dd className="truncate">{baseName(path)}</dd>
          <dt className="opacity-70">Created</dt>
          <dd>{props.created ? new Date(props.created * 1000).toLocaleString() : '—'}</dd>
          <dt className="opacity-70">Modified</dt>
          <dd>
            {relativeTime(props.modified)}
            {props.modified ? ` · ${new Date(props.modified * 1000).toLocaleTimeString()}` : ''}
          </dd>
          <dt className="opacity-70">Size</dt>
          <dd>{formatSize(props.size ?? 0)}</dd>
        </dl>
      </Panel>
    </aside>
  )
}
