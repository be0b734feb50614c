// The explorer column: search, shortcuts (pinned, favourites, recent), the folder tree with its
// context menu, inline renaming and pointer-driven moving, and the search results.

import {
  forwardRef,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from 'react'
import { ChevronRight, FileText, Folder, FolderOpen, LayoutDashboard, Search, Star, X } from 'lucide-react'
import { useShortcuts } from '@/core/shortcuts'
import { useWindowedRows } from '@/core/useWindowedRows'
import type { NoteSearchHit } from './commands'
import {
  dropAllowed,
  flattenFiles,
  groupHits,
  highlightParts,
  hitsHeader,
  relativeTime,
  treeKeyAction,
  visibleRows,
  type TreeNode,
  type TreeRow,
} from './explorerModel'
import { SORT_LABELS, type NoteSortValue } from './explorerTypes'
import { baseName, displayName, folderOf, isCanvas } from './userNotes'

export const DRAG_THRESHOLD_PX = 4
export const HOVER_EXPAND_MS = 600
const EDGE_PX = 28
const EDGE_STEP_PX = 8
const RECENT_SHOWN = 8
/** A tree row's height until one has been drawn and measured. */
const ROW_PX = 24
/** The tree of every note; the shortcut sections' trees are named by their titles. */
const ALL_NOTES = 'All notes'

/** A shortcut section's rows: a flat list of notes. */
const flatRows = (nodes: TreeNode[]): TreeRow[] =>
  nodes.map((node, i) => ({ node, depth: 0, setSize: nodes.length, position: i + 1 }))

interface RowPlace {
  tree: string
  /** The row the tree's Tab stop is on. */
  tabbable: boolean
  /** Shown to assistive technology when the tree does not draw every row. */
  place?: TreeRow
  measure?: (el: HTMLElement | null) => void | (() => void)
  gapPx?: number
}

export interface NotesExplorerProps {
  tree: TreeNode[]
  loading: boolean
  active: string | null
  dirty: Set<string>
  favorites: string[]
  pinned: string[]
  recent: string[]
  expanded: string[]
  sort: NoteSortValue
  query: string
  searching: boolean
  hits: NoteSearchHit[]
  onOpen: (path: string) => void
  onToggleExpanded: (folder: string) => void
  onNewNote: (folder: string) => void
  onNewFolder: (folder: string) => void
  onNewCanvas: (folder: string) => void
  onRename: (node: TreeNode, name: string) => void
  onDelete: (node: TreeNode) => void
  onDuplicate: (node: TreeNode) => void
  onMove: (path: string, folder: string) => void
  onToggleFavorite: (path: string) => void
  onTogglePin: (path: string) => void
  onSort: (sort: NoteSortValue) => void
  onQuery: (query: string) => void
  onOpenHit: (path: string, hit: NoteSearchHit) => void
}

interface Menu {
  x: number
  y: number
  node: TreeNode | null
}

function Section({ title, open: initial, children }: { title: string; open: boolean; children: ReactNode }) {
  const [open, setOpen] = useState(initial)
  return (
    <div className="mb-1">
      <button
        type="button"
        className="flex w-full items-center gap-1 px-1 py-1 text-left text-[11px] font-semibold uppercase tracking-wide opacity-70"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {/* a closed section shows that it opens */}
        <ChevronRight size={12} aria-hidden className={`shrink-0 transition-transform ${open ? 'rotate-90' : ''}`} />
        {title}
      </button>
      {open && children}
    </div>
  )
}

export const NotesExplorer = forwardRef<HTMLInputElement, NotesExplorerProps>(function NotesExplorer(props, searchRef) {
  const { tree, active, dirty, favorites, expanded, sort, query } = props
  const [menu, setMenu] = useState<Menu | null>(null)
  const [renaming, setRenaming] = useState<string | null>(null)
  const [sortOpen, setSortOpen] = useState(false)
  const [drag, setDrag] = useState<{ node: TreeNode; x: number; y: number; target: string | null } | null>(null)
  const armed = useRef<{ node: TreeNode; x: number; y: number } | null>(null)
  const suppressClick = useRef(false)
  const list = useRef<HTMLDivElement>(null)
  const endDrag = useRef<(commit: boolean) => void>(() => undefined)
  const hoverTimer = useRef<{ folder: string; timer: ReturnType<typeof setTimeout> } | null>(null)
  const files = useMemo(() => flattenFiles(tree), [tree])
  const byPath = useMemo(() => {
    const map = new Map<string, TreeNode>()
    for (const f of files) map.set(f.path, f)
    return map
  }, [files])
  const expandedSet = useMemo(() => new Set(expanded), [expanded])
  const allRows = useMemo(() => visibleRows(tree, expandedSet), [tree, expandedSet])
  const allKeys = useMemo(() => allRows.map((r) => r.node.path), [allRows])
  const rowIndex = useMemo(() => {
    const map = new Map<string, number>()
    allKeys.forEach((p, i) => map.set(p, i))
    return map
  }, [allKeys])

  // Keyboard focus: one row per tree is its Tab stop (the focused row, else the active note, else the
  // first row); a key that moves it asks for the row to be focused once it is drawn.
  const [focused, setFocused] = useState<{ tree: string; path: string } | null>(null)
  const [seenActive, setSeenActive] = useState(active)
  if (active !== seenActive) {
    // a newly opened note takes the Tab stop, and so stays drawn
    setSeenActive(active)
    setFocused(null)
  }
  const moveFocus = useRef<{ tree: string; path: string } | null>(null)
  const tabStop = (treeName: string, has: (path: string) => boolean, first: string | undefined) =>
    focused?.tree === treeName && has(focused.path) ? focused.path : active !== null && has(active) ? active : first
  const allTabStop = tabStop(ALL_NOTES, (p) => rowIndex.has(p), allKeys[0])
  const kept = rowIndex.get(renaming ?? '') ?? rowIndex.get(allTabStop ?? '') ?? -1
  const { list: allList, ...win } = useWindowedRows(allKeys, { rowPx: ROW_PX, keep: kept })

  const rowElement = (treeName: string, path: string): HTMLElement | undefined => {
    const treeEl = [...(list.current?.querySelectorAll<HTMLElement>('[role="tree"]') ?? [])].find(
      (t) => t.getAttribute('aria-label') === treeName,
    )
    return [...(treeEl?.querySelectorAll<HTMLElement>('[role="treeitem"]') ?? [])].find(
      (r) => r.dataset.rowPath === path,
    )
  }
  useLayoutEffect(() => {
    const want = moveFocus.current
    if (!want) return
    const el = rowElement(want.tree, want.path)
    if (!el) return
    moveFocus.current = null
    el.focus({ preventScroll: true })
    el.scrollIntoView?.({ block: 'nearest' })
  })
  // The active note is brought into view when it changes and once its row is there.
  const activeListed = active !== null && rowIndex.has(active)
  useLayoutEffect(() => {
    if (activeListed && active !== null) rowElement(ALL_NOTES, active)?.scrollIntoView?.({ block: 'nearest' })
  }, [active, activeListed])

  const onTreeKey = (
    e: ReactKeyboardEvent,
    treeName: string,
    rows: readonly TreeRow[],
    at: (path: string) => number,
  ) => {
    const el = e.target as HTMLElement
    if (el.getAttribute('role') !== 'treeitem' || e.ctrlKey || e.metaKey || e.altKey) return
    const action = treeKeyAction(rows, at(el.dataset.rowPath ?? ''), e.key, expandedSet)
    if (!action) return
    e.preventDefault()
    e.stopPropagation()
    if ('focus' in action) {
      const target = { tree: treeName, path: rows[action.focus].node.path }
      moveFocus.current = target
      setFocused(target)
    } else if ('toggle' in action) props.onToggleExpanded(action.toggle)
    else props.onOpen(action.open)
  }

  useEffect(() => {
    if (!menu) return
    const close = () => setMenu(null)
    window.addEventListener('mousedown', close)
    window.addEventListener('scroll', close, true)
    window.addEventListener('resize', close)
    window.addEventListener('blur', close)
    return () => {
      window.removeEventListener('mousedown', close)
      window.removeEventListener('scroll', close, true)
      window.removeEventListener('resize', close)
      window.removeEventListener('blur', close)
    }
  }, [menu])

  // Dragging: the browser's own drag and drop does not reach the web view reliably.
  useEffect(() => {
    const dropFolderAt = (x: number, y: number): string | null => {
      const el = document.elementFromPoint(x, y) as HTMLElement | null
      const row = el?.closest<HTMLElement>('[data-row-path]')
      if (row) return row.dataset.rowDir === 'true' ? row.dataset.rowPath! : folderOf(row.dataset.rowPath!)
      if (el && list.current?.contains(el)) return ''
      return null
    }
    const onMove = (e: PointerEvent) => {
      const a = armed.current
      if (!a) return
      if (!drag && Math.hypot(e.clientX - a.x, e.clientY - a.y) < DRAG_THRESHOLD_PX) return
      document.body.style.userSelect = 'none'
      document.body.style.cursor = 'grabbing'
      const target = dropFolderAt(e.clientX, e.clientY)
      setDrag({ node: a.node, x: e.clientX, y: e.clientY, target })
      const el = document.elementFromPoint(e.clientX, e.clientY) as HTMLElement | null
      const row = el?.closest<HTMLElement>('[data-row-dir="true"]')
      const folder = row?.dataset.rowPath
      if (folder && !expanded.includes(folder)) {
        if (hoverTimer.current?.folder !== folder) {
          if (hoverTimer.current) clearTimeout(hoverTimer.current.timer)
          hoverTimer.current = { folder, timer: setTimeout(() => props.onToggleExpanded(folder), HOVER_EXPAND_MS) }
        }
      } else if (hoverTimer.current) {
        clearTimeout(hoverTimer.current.timer)
        hoverTimer.current = null
      }
      const box = list.current?.getBoundingClientRect()
      if (box && list.current) {
        if (e.clientY - box.top < EDGE_PX) list.current.scrollTop -= EDGE_STEP_PX
        else if (box.bottom - e.clientY < EDGE_PX) list.current.scrollTop += EDGE_STEP_PX
      }
    }
    const end = (commit: boolean) => {
      const a = armed.current
      armed.current = null
      if (hoverTimer.current) clearTimeout(hoverTimer.current.timer)
      hoverTimer.current = null
      document.body.style.userSelect = ''
      document.body.style.cursor = ''
      if (drag && a) {
        suppressClick.current = true
        setTimeout(() => (suppressClick.current = false), 0)
        if (commit && dropAllowed(a.node, drag.target)) props.onMove(a.node.path, drag.target!)
      }
      setDrag(null)
    }
    const onUp = () => end(true)
    endDrag.current = end
    window.addEventListener('pointermove', onMove)
    window.addEventListener('pointerup', onUp)
    return () => {
      window.removeEventListener('pointermove', onMove)
      window.removeEventListener('pointerup', onUp)
    }
  }, [drag, expanded, props])
  // Escape drops a drag where it is
  useShortcuts([
    { keys: 'Escape', anyModifiers: true, typing: true, preventDefault: false, run: () => endDrag.current(false) },
  ])

  const openMenu = (e: ReactMouseEvent, node: TreeNode | null) => {
    e.preventDefault()
    e.stopPropagation()
    setMenu({ x: Math.min(e.clientX, window.innerWidth - 220), y: Math.min(e.clientY, window.innerHeight - 330), node })
  }

  const row = (node: TreeNode, depth: number, at: RowPlace): ReactNode => {
    const shortcut = at.tree !== ALL_NOTES
    const indent = shortcut ? 19 : 6 + 13 * depth
    const isOpen = node.dir && expanded.includes(node.path)
    const dropHere =
      drag &&
      drag.target !== null &&
      dropAllowed(drag.node, drag.target) &&
      (node.dir ? node.path === drag.target : folderOf(node.path) === drag.target)
    return (
      <div
        key={node.path}
        ref={at.measure}
        role="treeitem"
        tabIndex={at.tabbable ? 0 : -1}
        aria-selected={node.path === active}
        aria-expanded={node.dir ? isOpen : undefined}
        aria-level={shortcut ? undefined : depth + 1}
        aria-setsize={at.place?.setSize}
        aria-posinset={at.place?.position}
        data-row-path={node.path}
        data-row-dir={node.dir ? 'true' : 'false'}
        data-window-key={at.measure ? node.path : undefined}
        className={`group flex cursor-pointer items-center gap-1.5 rounded px-1 py-0.5 text-sm ${node.path === active ? 'bg-[var(--surface-2)] font-medium' : 'hover:bg-[var(--surface-2)]'} ${dropHere ? 'ring-1 ring-[var(--accent)]' : ''}`}
        style={{ paddingLeft: indent, marginTop: at.gapPx }}
        onFocus={() => setFocused({ tree: at.tree, path: node.path })}
        onPointerDown={(e) => {
          if (e.button === 0 && renaming !== node.path) armed.current = { node, x: e.clientX, y: e.clientY }
        }}
        onClick={() => {
          if (suppressClick.current) return
          if (node.dir) props.onToggleExpanded(node.path)
          else props.onOpen(node.path)
        }}
        onContextMenu={(e) => openMenu(e, node)}
      >
        {node.dir ? (
          <>
            <ChevronRight size={14} className={isOpen ? 'rotate-90 transition-transform' : 'transition-transform'} />
            {isOpen ? <FolderOpen size={15} /> : <Folder size={15} />}
          </>
        ) : isCanvas(node.path) ? (
          <LayoutDashboard size={15} />
        ) : (
          <FileText size={15} />
        )}
        {renaming === node.path ? (
          <input
            autoFocus
            defaultValue={node.dir ? node.name : displayName(node.path)}
            aria-label="New name"
            className="min-w-0 flex-1 rounded border border-[var(--accent)] bg-transparent px-1"
            onFocus={(e) => e.currentTarget.select()}
            onClick={(e) => e.stopPropagation()}
            onKeyDown={(e) => {
              e.stopPropagation()
              if (e.key === 'Enter') e.currentTarget.blur()
              if (e.key === 'Escape') {
                e.currentTarget.dataset.cancel = '1'
                e.currentTarget.blur()
              }
            }}
            onBlur={(e) => {
              const cancelled = e.currentTarget.dataset.cancel === '1'
              setRenaming(null)
              if (!cancelled) props.onRename(node, e.currentTarget.value)
            }}
          />
        ) : (
          <span className="min-w-0 flex-1 truncate">{node.dir ? node.name : displayName(node.path)}</span>
        )}
        {!node.dir && dirty.has(node.path) && (
          <span title="Unsaved changes" className="h-1.5 w-1.5 rounded-full bg-[var(--accent)]" />
        )}
        {!node.dir && favorites.includes(node.path) && <Star size={12} className="fill-current text-amber-500" />}
        {!node.dir && <span className="text-[11px] text-[var(--text-soft)]">{relativeTime(node.modified)}</span>}
      </div>
    )
  }

  const inTreeOrder = (paths: string[]) => files.filter((f) => paths.includes(f.path))
  const pinned = inTreeOrder(props.pinned)
  const favs = inTreeOrder(favorites)
  const recent = props.recent
    .map((p) => byPath.get(p))
    .filter((n): n is TreeNode => !!n)
    .slice(0, RECENT_SHOWN)
  const searchMode = query.trim() !== ''
  const shortcutTree = (title: string, nodes: TreeNode[]) => {
    const rows = flatRows(nodes)
    const paths = nodes.map((n) => n.path)
    const stop = tabStop(title, (p) => paths.includes(p), paths[0])
    return (
      <div role="tree" aria-label={title} onKeyDown={(e) => onTreeKey(e, title, rows, (p) => paths.indexOf(p))}>
        {nodes.map((n) => row(n, 0, { tree: title, tabbable: n.path === stop }))}
      </div>
    )
  }
  const groups = useMemo(() => groupHits(props.hits), [props.hits])

  const menuFolder = menu?.node ? (menu.node.dir ? menu.node.path : folderOf(menu.node.path)) : ''
  const item = (label: string, run: () => void, danger = false) => (
    <button
      key={label}
      type="button"
      role="menuitem"
      className={`block w-full rounded px-3 py-1 text-left text-sm hover:bg-[var(--surface-2)] ${danger ? 'text-red-600' : ''}`}
      onMouseDown={(e) => e.stopPropagation()}
      onClick={() => {
        setMenu(null)
        run()
      }}
    >
      {label}
    </button>
  )

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="notes-explorer">
      <div className="flex flex-col gap-2 border-b border-[var(--border)] p-2">
        <div className="relative">
          <Search size={14} className="absolute left-2 top-2 opacity-60" />
          <input
            ref={searchRef}
            value={query}
            placeholder="Search all notes…"
            aria-label="Search all notes…"
            className="w-full rounded border border-[var(--border)] bg-transparent py-1 pl-7 pr-7 text-sm"
            onChange={(e) => props.onQuery(e.target.value)}
          />
          {query && (
            <button
              type="button"
              title="Clear search"
              aria-label="Clear search"
              className="absolute right-1.5 top-1.5"
              onClick={() => props.onQuery('')}
            >
              <X size={14} />
            </button>
          )}
        </div>
        <div className="relative flex gap-1 text-xs">
          {(
            [
              ['New note', props.onNewNote],
              ['New folder', props.onNewFolder],
              ['New canvas', props.onNewCanvas],
            ] as const
          ).map(([label, create]) => (
            <button
              key={label}
              type="button"
              className="rounded border border-[var(--border)] px-2 py-0.5"
              onClick={() => create('')}
            >
              {label}
            </button>
          ))}
          <button
            type="button"
            title={`Sort by ${SORT_LABELS[sort]}`}
            className="ml-auto rounded border border-[var(--border)] px-2 py-0.5"
            onClick={() => setSortOpen(!sortOpen)}
          >
            {SORT_LABELS[sort]}
          </button>
          {sortOpen && (
            <div
              role="menu"
              className="absolute right-0 top-7 z-20 rounded border border-[var(--border)] bg-[var(--surface)] p-1 shadow"
            >
              {(Object.keys(SORT_LABELS) as NoteSortValue[]).map((s) => (
                <button
                  key={s}
                  type="button"
                  role="menuitemradio"
                  aria-checked={s === sort}
                  className="block w-full whitespace-nowrap px-3 py-1 text-left hover:bg-[var(--surface-2)]"
                  onClick={() => {
                    setSortOpen(false)
                    props.onSort(s)
                  }}
                >
                  {s === sort ? '✓ ' : ''}
                  {SORT_LABELS[s]}
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
      {/* The list holds section headings and search results as well as notes, so each section's rows
          are a tree of their own. */}
      <div
        ref={list}
        data-testid="notes-list"
        className="min-h-0 flex-1 overflow-auto p-1"
        onContextMenu={(e) => openMenu(e, null)}
      >
        {searchMode ? (
          <div data-testid="search-results">
            {props.hits.length === 0 ? (
              <p className="p-2 text-sm opacity-70">
                {props.searching ? 'Searching…' : `No matches for “${query.trim()}”.`}
              </p>
            ) : (
              <>
                <p className="px-2 py-1 text-xs opacity-70">{hitsHeader(props.hits)}</p>
                {groups.map((g) => (
                  <div key={g.path} className="mb-2">
                    <button
                      type="button"
                      data-row-path={g.path}
                      data-row-dir="false"
                      className="block w-full rounded px-2 py-1 text-left hover:bg-[var(--surface-2)]"
                      onClick={() => props.onOpenHit(g.path, g.hits[0])}
                      onContextMenu={(e) => {
                        const node = byPath.get(g.path)
                        if (node) openMenu(e, node)
                      }}
                    >
                      <span className="block text-sm font-medium">{displayName(g.path)}</span>
                      <span className="block text-[11px] text-[var(--text-soft)]">
                        {folderOf(g.path) || 'Notes root'}
                      </span>
                    </button>
                    {g.lines.map((h) => (
                      <button
                        key={`${h.line}`}
                        type="button"
                        className="flex w-full gap-2 rounded px-3 py-0.5 text-left text-xs hover:bg-[var(--surface-2)]"
                        onClick={() => props.onOpenHit(g.path, h)}
                      >
                        <span className="text-[var(--text-soft)] tabular-nums">{h.line}</span>
                        <span className="min-w-0 flex-1 truncate">
                          {highlightParts(h.snippet, query).map((p, i) =>
                            p.hit ? <mark key={i}>{p.text}</mark> : <span key={i}>{p.text}</span>,
                          )}
                        </span>
                      </button>
                    ))}
                  </div>
                ))}
              </>
            )}
          </div>
        ) : props.loading ? (
          <p className="p-2 text-sm opacity-70">Loading your notes…</p>
        ) : (
          <>
            {pinned.length > 0 && (
              <Section title="Pinned" open>
                {shortcutTree('Pinned', pinned)}
              </Section>
            )}
            {favs.length > 0 && (
              <Section title="Favorites" open={false}>
                {shortcutTree('Favorites', favs)}
              </Section>
            )}
            {recent.length > 0 && (
              <Section title="Recently opened" open={false}>
                {shortcutTree('Recently opened', recent)}
              </Section>
            )}
            <Section title="All notes" open>
              {tree.length === 0 ? (
                <div className="p-2 text-sm">
                  <p className="opacity-70">No notes yet.</p>
                  <button type="button" className="mt-1 underline" onClick={() => props.onNewNote('')}>
                    Create your first note
                  </button>
                </div>
              ) : (
                <div
                  ref={allList}
                  role="tree"
                  aria-label={ALL_NOTES}
                  style={{ paddingTop: win.padTop, paddingBottom: win.padBottom }}
                  onKeyDown={(e) => onTreeKey(e, ALL_NOTES, allRows, (p) => rowIndex.get(p) ?? -1)}
                >
                  {win.rows.map((i) => {
                    const r = allRows[i]
                    return row(r.node, r.depth, {
                      tree: ALL_NOTES,
                      tabbable: r.node.path === allTabStop,
                      place: win.windowed ? r : undefined,
                      measure: win.measure,
                      gapPx: win.gap?.index === i ? win.gap.px : undefined,
                    })
                  })}
                </div>
              )}
            </Section>
          </>
        )}
      </div>
      {menu && (
        <div
          role="menu"
          className="fixed z-50 w-52 rounded-lg border border-[var(--border)] bg-[var(--surface)] p-1 shadow-lg"
          style={{ left: menu.x, top: menu.y }}
          onMouseDown={(e) => e.stopPropagation()}
        >
          {item('New note', () => props.onNewNote(menuFolder))}
          {item('New canvas', () => props.onNewCanvas(menuFolder))}
          {item('New folder', () => props.onNewFolder(menuFolder))}
          {menu.node && item('Rename', () => setRenaming(menu.node!.path))}
          {menu.node && !menu.node.dir && item('Duplicate', () => props.onDuplicate(menu.node!))}
          {menu.node &&
            !menu.node.dir &&
            item(favorites.includes(menu.node.path) ? 'Remove from favorites' : 'Add to favorites', () =>
              props.onToggleFavorite(menu.node!.path),
            )}
          {menu.node &&
            !menu.node.dir &&
            item(props.pinned.includes(menu.node.path) ? 'Unpin' : 'Pin to top', () =>
              props.onTogglePin(menu.node!.path),
            )}
          {menu.node &&
            item(
              `Delete ${menu.node.dir ? 'folder' : baseName(menu.node.path)}`,
              () => props.onDelete(menu.node!),
              true,
            )}
        </div>
      )}
      {drag && (
        <div
          className={`pointer-events-none fixed z-50 flex items-center gap-1 rounded bg-[var(--surface)] px-2 py-0.5 text-sm shadow ${dropAllowed(drag.node, drag.target) ? '' : 'opacity-50 line-through'}`}
          style={{ left: drag.x + 14, top: drag.y + 10 }}
          data-testid="drag-ghost"
          data-invalid={dropAllowed(drag.node, drag.target) ? undefined : ''}
        >
          {drag.node.dir ? <Folder size={14} /> : <FileText size={14} />}
          {drag.node.dir ? drag.node.name : displayName(drag.node.path)}
        </div>
      )}
    </div>
  )
})
