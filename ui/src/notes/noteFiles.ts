// The notes folder's file operations from the explorer and from links: new notes, boards and
// folders, renames and moves, duplicates, deletes, and a note made for a link to nothing yet. A
// move writes what is pending under the old path first and nothing under it afterwards; a delete
// lets the write under way land first, so nothing brings a deleted file back.

import type { Store } from '@/core/store'
import { emptyCanvas } from './canvas/canvasDocument'
import type { NoteEntry } from './commands'
import type { DocWrites } from './docWrites'
import type { TreeNode } from './explorerModel'
import { forgetPath, getPrefs, renamePath, setPrefs, toggleExpanded } from './notesPrefs'
import { resolveNoteLink } from './noteText'
import { cancelled, dirtyPaths, moved, removed, under, type OpenDocs } from './openDocs'
import type { NoteAnnotations } from './useNoteAnnotations'
import * as un from './userNotes'

export interface Confirm {
  title: string
  description: string
  confirmLabel: string
  danger: boolean
  run: () => void
}

export interface NoteFilesContext {
  entries: NoteEntry[]
  /** The paths of the files (not folders). */
  files: string[]
  active: string | null
  /** Lists the folder again; answers the listing, or null when it failed. */
  list: () => Promise<NoteEntry[] | null>
  open: (path: string, listed?: NoteEntry[]) => Promise<void>
  docs: Store<OpenDocs>
  writes: DocWrites
  annotations: NoteAnnotations
  /** The note whose side file the annotations hold. */
  sidePath: string | null
  fail: (err: unknown) => void
  notify: (text: string) => void
  confirm: (c: Confirm) => void
}

/** The operations over the page's current listing and documents (rebuilt on every render). */
export function useNoteFiles(ctx: NoteFilesContext) {
  const { entries, files, active, list, open, docs, writes, annotations, sidePath, fail, notify, confirm } = ctx
  const allPaths = () => entries.map((e) => e.path)

  const create = async (folder: string, kind: 'note' | 'canvas') => {
    const suffix = kind === 'note' ? un.NOTE_SUFFIX : un.CANVAS_SUFFIX
    const name = un.uniqueName(allPaths(), folder, kind === 'note' ? 'Untitled' : 'Canvas', suffix)
    const path = un.joinPath(folder, name)
    try {
      const content = kind === 'note' ? `# ${un.displayName(path)}\n\n` : JSON.stringify(emptyCanvas(), null, 2)
      await un.writeNote(path, content)
      const listed = await list()
      if (folder && !getPrefs().expanded.includes(folder)) toggleExpanded(folder)
      await open(path, listed ?? undefined)
      if (kind === 'note') setPrefs({ viewMode: 'split' })
    } catch (err) {
      fail(err)
    }
  }

  const newFolder = async (folder: string) => {
    try {
      await un.makeFolder(un.joinPath(folder, un.uniqueName(allPaths(), folder, 'New folder', '')))
      await list()
      if (folder && !getPrefs().expanded.includes(folder)) toggleExpanded(folder)
    } catch (err) {
      fail(err)
    }
  }

  // Moving a path: what is pending for it is written under the old path first (the move carries
  // it), and nothing is written under the old path afterwards.
  const movePath = async (from: string, to: string, dir: boolean): Promise<boolean> => {
    const affected = under(from, dir)
    docs.update((s) => cancelled(s, affected))
    for (const path of dirtyPaths(docs.get().docs)) if (affected(path)) void writes.writeNow(path, 'due')
    await writes.idle(affected)
    if (sidePath && affected(sidePath)) {
      await annotations.flush()
      annotations.discard()
    }
    try {
      await un.renameNote(from, to)
    } catch (err) {
      fail(err)
      return false
    }
    docs.update((s) => moved(s, from, to, dir))
    renamePath(from, to, dir)
    await list()
    return true
  }

  const rename = async (node: TreeNode, typed: string) => {
    const name = un.sanitizeName(typed)
    if (!name) return
    const suffix = node.dir ? '' : un.keptSuffix(node.path)
    const to = un.joinPath(un.folderOf(node.path), name + suffix)
    if (to === node.path) return
    await movePath(node.path, to, node.dir)
  }

  const move = async (path: string, folder: string) => {
    const node = entries.find((e) => e.path === path)
    if (!node || un.folderOf(path) === folder) return
    if (node.dir && (folder === path || folder.startsWith(`${path}/`))) return
    const base = un.baseName(path)
    const suffix = node.dir ? '' : un.keptSuffix(path)
    const stem = suffix ? base.slice(0, -suffix.length) : base
    const name = un.uniqueName(allPaths(), folder, stem, suffix)
    if (await movePath(path, un.joinPath(folder, name), node.dir)) {
      if (name !== base) notify(`“${base}” already existed there — moved as “${name}”.`)
    }
  }

  const duplicate = async (node: TreeNode) => {
    const suffix = un.keptSuffix(node.path)
    const folder = un.folderOf(node.path)
    const name = un.uniqueName(allPaths(), folder, `${un.displayName(node.path)} copy`, suffix)
    try {
      await un.duplicateNote(node.path, un.joinPath(folder, name))
      await list()
    } catch (err) {
      fail(err)
    }
  }

  const remove = (node: TreeNode) => {
    confirm({
      title: node.dir ? `Delete “${node.name}” and everything in it?` : `Delete “${un.displayName(node.path)}”?`,
      description: node.dir
        ? 'Every note and sub-folder inside it will be removed from this computer. This cannot be undone.'
        : 'The note, its annotations and its version history will be removed from this computer. This cannot be undone.',
      confirmLabel: 'Delete',
      danger: true,
      run: async () => {
        const affected = under(node.path, node.dir)
        docs.update((s) => cancelled(s, affected))
        if (sidePath && affected(sidePath)) annotations.discard()
        // a write already under way lands before the delete, so it cannot bring the file back
        await writes.idle(affected)
        try {
          await un.deleteNote(node.path)
        } catch (err) {
          fail(err)
          return
        }
        const wasActive = !!getPrefs().active && affected(getPrefs().active!)
        docs.update((s) => removed(s, affected))
        forgetPath(node.path, node.dir)
        const listed = await list()
        const next = getPrefs().active
        if (wasActive && next && listed?.some((e) => e.path === next)) await open(next, listed)
      },
    })
  }

  const followLink = async (target: string) => {
    const found = resolveNoteLink(target, files, un.displayName)
    if (found) return void open(found)
    const folder = active ? un.folderOf(active) : ''
    confirm({
      title: `Create “${target}”?`,
      description: `There is no note called “${target}” yet. Create it now in ${folder ? `“${folder}”` : 'the notes root'}?`,
      confirmLabel: 'Create note',
      danger: false,
      run: async () => {
        const path = un.joinPath(folder, `${un.sanitizeName(target) || 'Untitled'}.md`)
        try {
          await un.writeNote(path, `# ${target}\n\n`)
          const listed = await list()
          await open(path, listed ?? undefined)
          setPrefs({ viewMode: 'split' })
        } catch (err) {
          fail(err)
        }
      },
    })
  }

  return { create, newFolder, rename, move, duplicate, remove, followLink }
}
