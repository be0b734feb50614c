// The explorer's data: the folder tree in the chosen order, its rows as drawn and the keys that move
// between them, where a dragged entry may go, search hits grouped by note, and the backlinks of a note.

import type { NoteSortValue } from './explorerTypes'
import type { NoteEntry, NoteSearchHit } from './commands'
import { displayName, folderOf } from './userNotes'

export interface TreeNode extends NoteEntry {
  children?: TreeNode[]
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' })

function compare(sort: NoteSortValue) {
  return (a: TreeNode, b: TreeNode) => {
    if (a.dir !== b.dir) return a.dir ? -1 : 1
    if (sort === 'modified') return (b.modified ?? 0) - (a.modified ?? 0)
    if (sort === 'created') return (b.created ?? 0) - (a.created ?? 0)
    return collator.compare(a.name, b.name)
  }
}

/** How many folders a relative path lies below. */
function depthOf(path: string): number {
  let depth = 0
  for (let i = path.indexOf('/'); i >= 0; i = path.indexOf('/', i + 1)) depth++
  return depth
}

export function buildTree(entries: NoteEntry[], sort: NoteSortValue = 'name'): TreeNode[] {
  // Shallower entries first and, within a depth, in the listing's order, so that a folder's node is
  // there before the entries it holds; each path's depth is counted once, not in every comparison.
  const byDepth: NoteEntry[][] = []
  for (const entry of entries) (byDepth[depthOf(entry.path)] ??= []).push(entry)
  const nodes = new Map<string, TreeNode>()
  const roots: TreeNode[] = []
  for (const level of byDepth) {
    if (!level) continue // no entry this deep, though deeper ones (whose folders are not listed)
    for (const entry of level) {
      // a file's node is its entry, which nothing changes; a folder's gets a list of its own
      const node: TreeNode = entry.dir ? { ...entry, children: [] } : entry
      const parent = folderOf(entry.path)
      if (parent === '') roots.push(node)
      else {
        const up = nodes.get(parent)
        if (!up?.children) continue // its folder is not listed
        up.children.push(node)
      }
      nodes.set(entry.path, node)
    }
  }
  const order = (list: TreeNode[]) => {
    list.sort(compare(sort))
    for (const n of list) if (n.children) order(n.children)
    return list
  }
  return order(roots)
}

/** Files in tree order. */
export function flattenFiles(tree: TreeNode[], out: TreeNode[] = []): TreeNode[] {
  for (const n of tree) {
    if (n.children) flattenFiles(n.children, out)
    else out.push(n)
  }
  return out
}

/** One drawn row of the tree: a node under open folders, with its place among its siblings. */
export interface TreeRow {
  node: TreeNode
  depth: number
  /** How many siblings the node has, itself included, and its 1-based place among them. */
  setSize: number
  position: number
}

/** The rows of the tree top to bottom: every node whose folders are all open. */
export function visibleRows(tree: TreeNode[], expanded: ReadonlySet<string>): TreeRow[] {
  const out: TreeRow[] = []
  const walk = (level: TreeNode[], depth: number) =>
    level.forEach((node, i) => {
      out.push({ node, depth, setSize: level.length, position: i + 1 })
      if (node.children && expanded.has(node.path)) walk(node.children, depth + 1)
    })
  walk(tree, 0)
  return out
}

/** What a key does on row `at` of a tree's rows. */
export type TreeKeyAction = { focus: number } | { toggle: string } | { open: string } | null

export function treeKeyAction(
  rows: readonly TreeRow[],
  at: number,
  key: string,
  expanded: ReadonlySet<string>,
): TreeKeyAction {
  const row = rows[at]
  if (!row) return null
  const { node, depth } = row
  const open = !!node.dir && expanded.has(node.path)
  switch (key) {
    case 'ArrowDown':
      return at + 1 < rows.length ? { focus: at + 1 } : null
    case 'ArrowUp':
      return at > 0 ? { focus: at - 1 } : null
    case 'Home':
      return { focus: 0 }
    case 'End':
      return { focus: rows.length - 1 }
    case 'ArrowRight':
      if (!node.dir) return null
      if (!open) return { toggle: node.path }
      return rows[at + 1]?.depth > depth ? { focus: at + 1 } : null
    case 'ArrowLeft': {
      if (open) return { toggle: node.path }
      for (let i = at - 1; i >= 0; i--) if (rows[i].depth < depth) return { focus: i }
      return null
    }
    case 'Enter':
    case ' ':
      return node.dir ? { toggle: node.path } : { open: node.path }
    default:
      return null
  }
}

export function dropAllowed(node: Pick<NoteEntry, 'path' | 'dir'>, target: string | null): boolean {
  if (target === null) return false
  if (folderOf(node.path) === target) return false
  if (node.dir && (target === node.path || target.startsWith(`${node.path}/`))) return false
  return true
}

export function relativeTime(modified: number | undefined, now = Date.now()): string {
  if (!modified) return '—'
  const s = Math.floor(now / 1000 - modified)
  if (s < 60) return 'just now'
  if (s < 3600) return `${Math.floor(s / 60)}m ago`
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`
  if (s < 7 * 86400) return `${Math.floor(s / 86400)}d ago`
  return new Date(modified * 1000).toLocaleDateString(undefined, { month: 'short', day: 'numeric' })
}

export interface HitGroup {
  path: string
  hits: NoteSearchHit[]
  lines: NoteSearchHit[]
}

export const LINE_HITS_SHOWN = 4

export function groupHits(hits: NoteSearchHit[]): HitGroup[] {
  const groups = new Map<string, HitGroup>()
  for (const hit of hits) {
    let g = groups.get(hit.path)
    if (!g) groups.set(hit.path, (g = { path: hit.path, hits: [], lines: [] }))
    g.hits.push(hit)
    if (hit.line > 0 && g.lines.length < LINE_HITS_SHOWN) g.lines.push(hit)
  }
  return [...groups.values()]
}

export function hitsHeader(hits: NoteSearchHit[]): string {
  const notes = new Set(hits.map((h) => h.path)).size
  return `${hits.length} ${hits.length === 1 ? 'match' : 'matches'} in ${notes} ${notes === 1 ? 'note' : 'notes'}`
}

/** Splits a snippet around every case-insensitive occurrence of the query (at most 50). */
export function highlightParts(snippet: string, query: string): { text: string; hit: boolean }[] {
  const q = query.trim().toLowerCase()
  if (!q) return [{ text: snippet, hit: false }]
  const out: { text: string; hit: boolean }[] = []
  const lower = snippet.toLowerCase()
  let at = 0
  let count = 0
  for (let i = lower.indexOf(q); i >= 0 && count < 50; i = lower.indexOf(q, i + q.length)) {
    if (i > at) out.push({ text: snippet.slice(at, i), hit: false })
    out.push({ text: snippet.slice(i, i + q.length), hit: true })
    at = i + q.length
    count++
  }
  if (at < snippet.length) out.push({ text: snippet.slice(at), hit: false })
  return out
}

export interface Backlink {
  path: string
  context: string
}

export const backlinkQuery = (path: string) => `[[${displayName(path)}`

export function backlinksFrom(hits: NoteSearchHit[], active: string): Backlink[] {
  const seen = new Set<string>()
  const out: Backlink[] = []
  for (const hit of hits) {
    if (hit.path === active || hit.line === 0 || seen.has(hit.path)) continue
    seen.add(hit.path)
    out.push({ path: hit.path, context: hit.snippet.slice(0, 90) })
  }
  return out
}
