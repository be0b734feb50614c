// The notes application: the explorer, tabs with the open document (editor, preview or both) and
// the utility rail, over the user's notes folder. Text reaches the disk through an autosave timer per
// document, explicit saves and the writes on closing a tab or leaving the page.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { Columns2, Eye, FileText, LayoutDashboard, PanelLeft, PanelRight, Pencil, X } from 'lucide-react'
import { ExportMenu, ImportButtons, VersionHistoryButton } from './NotesIoControls'
import ConfirmDialog from '@/core/components/ConfirmDialog'
import { useFrameParts } from '@/core/frameParts'
import { useMediaQuery } from '@/core/mediaQuery'
import { annotationColors, type AnnotationColor, type AnnotationType } from './annotationEngine'
import { CanvasSlot } from './canvas/CanvasSlot'
import { emptyCanvas } from './canvas/canvasDocument'
import type { NoteEntry, NoteSearchHit } from './commands'
import { drawingColors, type DrawingTool } from './drawingGeometry'
import { backlinkQuery, backlinksFrom, buildTree, type Backlink, type TreeNode } from './explorerModel'
import { NoteEditor, type NoteEditorHandle } from './NoteEditor'
import { NotePreview, type NotePreviewHandle } from './NotePreview'
import { NoteRail } from './NoteRail'
import { NotesErrorBoundary } from './NotesErrorBoundary'
import { NotesExplorer } from './NotesExplorer'
import {
  exportHtml,
  exportMarkdown,
  exportedNotice,
  importFiles,
  importNotice,
  printNote,
  watchPrintEvents,
  type PickedFile,
} from './notesExport'
import {
  closeTab as closeTabPref,
  forgetPath,
  getPrefs,
  hydratePrefs,
  markOpened,
  renamePath,
  setPosition,
  setPrefs,
  subscribePrefs,
  toggleExpanded,
  toggleFavorite,
  togglePin,
  type NotesPrefs,
} from './notesPrefs'
import { outline as outlineOf, resolveNoteLink, setImageWidth, toggleTask } from './noteText'
import { useOutsideLinks } from './outsideLinks'
import { AnnotationToolbar } from './AnnotationToolbar'
import { useNoteAnnotations } from './useNoteAnnotations'
import { VersionHistory } from './VersionHistory'
import * as un from './userNotes'
import { WELCOME_NOTE, WELCOME_NOTE_NAME } from './welcomeNote'
import { useDocWrites } from './docWrites'
import {
  cancelled,
  closed,
  createOpenDocs,
  dirtyPaths,
  edited,
  moved,
  opened,
  removed,
  shownStatus,
  touched,
  under,
  type SaveStatus,
} from './openDocs'
import { useStore } from '@/core/store'
import { useNotesShortcuts } from './notesKeys'

export const SEARCH_DELAY_MS = 180
const NOTICE_MS = 6000

const STATUS_TEXT: Record<SaveStatus, string> = { saved: 'Saved', saving: 'Saving…', unsaved: 'Unsaved' }

interface Confirm {
  title: string
  description: string
  confirmLabel: string
  danger: boolean
  run: () => void
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err))

export default function NotesPage() {
  const { PageShell } = useFrameParts()
  const links = useOutsideLinks()
  const [prefs, setPrefsState] = useState<NotesPrefs>(getPrefs)
  const [entries, setEntries] = useState<NoteEntry[]>([])
  const [loading, setLoading] = useState(true)
  const [docsStore] = useState(createOpenDocs)
  const docs = useStore(docsStore, (s) => s.docs)
  const statusShown = useStore(docsStore, shownStatus)
  const [error, setError] = useState<string | null>(null)
  const [notice, setNotice] = useState<string | null>(null)
  const [confirm, setConfirm] = useState<Confirm | null>(null)
  const [query, setQuery] = useState('')
  // Answers name the query or note they belong to; an answer for an older one is never shown.
  const [found, setFound] = useState<{ query: string; hits: NoteSearchHit[] } | null>(null)
  const [linked, setLinked] = useState<{ path: string; links: Backlink[] } | null>(null)
  const [tool, setTool] = useState<DrawingTool | null>(null)
  const [drawColor, setDrawColor] = useState<string>(drawingColors[0].value)
  const [drawWidth, setDrawWidth] = useState(3)
  const [markColor, setMarkColor] = useState<AnnotationColor>(annotationColors[0])
  const [selectedDrawing, setSelectedDrawing] = useState<string | null>(null)
  const [hasSelection, setHasSelection] = useState(false)
  const [noteFieldOpen, setNoteFieldOpen] = useState(false)
  const [zoom, setZoom] = useState(1)
  const [historyOpen, setHistoryOpen] = useState(false)
  const [activeHeading, setActiveHeading] = useState<string | null>(null)
  const scrolls = useRef(new Map<string, number>())
  const editorRef = useRef<NoteEditorHandle>(null)
  const previewRef = useRef<NotePreviewHandle>(null)
  const searchRef = useRef<HTMLInputElement>(null)
  const editorScroll = useRef<HTMLElement | null>(null)
  const following = useRef<'editor' | 'preview' | null>(null)
  // Narrow windows get a slimmer explorer and lose the rail.
  const narrowExplorer = useMediaQuery('(max-width: 759.98px)')
  const railFits = !useMediaQuery('(max-width: 1099.98px)')

  const active = prefs.active && docs[prefs.active] ? prefs.active : null
  const activeDoc = active ? docs[active] : null
  const activeIsNote = !!active && !un.isCanvas(active)
  const sidePath = active && activeIsNote ? active : null
  const store = useNoteAnnotations(sidePath)
  const viewMode = prefs.viewMode
  const tree = useMemo(() => buildTree(entries, prefs.sort), [entries, prefs.sort])
  const files = useMemo(() => entries.filter((e) => !e.dir).map((e) => e.path), [entries])
  const dirty = useMemo(() => dirtyPaths(docs), [docs])
  const writes = useDocWrites(docsStore, {
    onWritten: (path, result) => setEntries((list) => list.map((e) => (e.path === path ? { ...e, ...result } : e))),
    onFailed: (_, err) => setError(`Could not save: ${errorText(err)}`),
  })

  const showNotice = useCallback((text: string) => {
    setNotice(text)
    setTimeout(() => setNotice((n) => (n === text ? null : n)), NOTICE_MS)
  }, [])

  const list = useCallback(async (): Promise<NoteEntry[] | null> => {
    try {
      const listed = await un.listNotes()
      setEntries(listed)
      return listed
    } catch (err) {
      console.warn('[NotesPage] listing failed:', err)
      setError(errorText(err))
      return null
    } finally {
      setLoading(false)
    }
  }, [])

  const open = useCallback(
    async (path: string, listed?: NoteEntry[]) => {
      const meta = (listed ?? entries).find((e) => e.path === path) ?? null
      setTool(null)
      setSelectedDrawing(null)
      setActiveHeading(null)
      const previous = getPrefs().active
      const scroller = previewRef.current?.scrollElement()
      if (previous && scroller) {
        scrolls.current.set(previous, scroller.scrollTop)
        setPosition(previous, { scroll: scroller.scrollTop })
      }
      const current = docsStore.get().docs[path]
      if (current) {
        docsStore.update((s) => opened(s, path, current.text, meta))
        markOpened(path)
        return
      }
      try {
        const text = await un.readNote(path)
        docsStore.update((s) => opened(s, path, text, meta))
        markOpened(path)
        setTimeout(() => {
          const top = scrolls.current.get(path) ?? getPrefs().positions[path]?.scroll
          const el = previewRef.current?.scrollElement()
          if (el && top) el.scrollTop = top
        }, 60)
      } catch (err) {
        console.warn('[NotesPage] open failed:', err)
        setError(`Could not open ${path}: ${errorText(err)}`)
      }
    },
    [entries, docsStore],
  )

  // Start: preferences, the listing, the welcome note of an empty folder, the last document.
  useEffect(() => {
    const unsubscribe = subscribePrefs(setPrefsState)
    let live = true
    void (async () => {
      await hydratePrefs()
      if (!live) return
      setPrefsState(getPrefs())
      const listed = await list()
      if (!live || !listed) return
      if (!listed.some((e) => !e.dir)) {
        try {
          const path = `${WELCOME_NOTE_NAME}.md`
          await un.writeNote(path, WELCOME_NOTE)
          const again = (await list()) ?? listed
          await open(path, again)
        } catch (err) {
          console.warn('[NotesPage] welcome note failed:', err)
        }
        return
      }
      const restore = getPrefs()
      for (const tab of restore.tabs) {
        if (tab !== restore.active && listed.some((e) => e.path === tab && !e.dir)) {
          try {
            const text = await un.readNote(tab)
            docsStore.update((s) => opened(s, tab, text, listed.find((e) => e.path === tab) ?? null))
          } catch {
            // a tab that cannot be read is closed below
          }
        }
      }
      if (restore.active && listed.some((e) => e.path === restore.active && !e.dir)) await open(restore.active, listed)
    })()
    return () => {
      live = false
      unsubscribe()
    }
    // once per page
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [])

  // A print of the note is laid out after the shell answered: the print events mark it again.
  useEffect(() => watchPrintEvents(), [])

  const edit = useCallback((path: string, text: string) => docsStore.update((s) => edited(s, path, text)), [docsStore])

  const explicitSave = useCallback(async () => {
    if (active) docsStore.update((s) => cancelled(s, (p) => p === active))
    await store.flush()
    if (active) await writes.writeNow(active, 'always')
  }, [active, docsStore, store, writes])

  // A tab with unsaved text closes once the text is on disk; a failed write keeps it open.
  const closeTab = useCallback(
    async (path: string) => {
      const d = docsStore.get().docs[path]
      if (d && d.text !== d.savedText && !(await writes.writeNow(path, 'never'))) return
      docsStore.update((s) => closed(s, path))
      const wasActive = getPrefs().active === path
      closeTabPref(path)
      const next = getPrefs().active
      if (wasActive && next) void open(next)
    },
    [docsStore, open, writes],
  )

  // --- file operations -------------------------------------------------------------------------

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
      setError(errorText(err))
    }
  }

  const newFolder = async (folder: string) => {
    try {
      await un.makeFolder(un.joinPath(folder, un.uniqueName(allPaths(), folder, 'New folder', '')))
      await list()
      if (folder && !getPrefs().expanded.includes(folder)) toggleExpanded(folder)
    } catch (err) {
      setError(errorText(err))
    }
  }

  // Moving a path: what is pending for it is written under the old path first (the move carries
  // it), and nothing is written under the old path afterwards.
  const movePath = async (from: string, to: string, dir: boolean): Promise<boolean> => {
    const affected = under(from, dir)
    docsStore.update((s) => cancelled(s, affected))
    for (const path of dirtyPaths(docsStore.get().docs)) if (affected(path)) void writes.writeNow(path, 'due')
    await writes.idle(affected)
    if (sidePath && affected(sidePath)) {
      await store.flush()
      store.discard()
    }
    try {
      await un.renameNote(from, to)
    } catch (err) {
      setError(errorText(err))
      return false
    }
    docsStore.update((s) => moved(s, from, to, dir))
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
      if (name !== base) showNotice(`“${base}” already existed there — moved as “${name}”.`)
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
      setError(errorText(err))
    }
  }

  const remove = (node: TreeNode) => {
    setConfirm({
      title: node.dir ? `Delete “${node.name}” and everything in it?` : `Delete “${un.displayName(node.path)}”?`,
      description: node.dir
        ? 'Every note and sub-folder inside it will be removed from this computer. This cannot be undone.'
        : 'The note, its annotations and its version history will be removed from this computer. This cannot be undone.',
      confirmLabel: 'Delete',
      danger: true,
      run: async () => {
        const affected = under(node.path, node.dir)
        docsStore.update((s) => cancelled(s, affected))
        if (sidePath && affected(sidePath)) store.discard()
        // a write already under way lands before the delete, so it cannot bring the file back
        await writes.idle(affected)
        try {
          await un.deleteNote(node.path)
        } catch (err) {
          setError(errorText(err))
          return
        }
        const wasActive = !!getPrefs().active && affected(getPrefs().active!)
        docsStore.update((s) => removed(s, affected))
        forgetPath(node.path, node.dir)
        const listed = await list()
        const next = getPrefs().active
        if (wasActive && next && listed?.some((e) => e.path === next)) await open(next, listed)
      },
    })
  }

  // --- search and backlinks --------------------------------------------------------------------

  useEffect(() => {
    if (!query.trim()) return
    let live = true
    const timer = setTimeout(() => {
      un.searchNotes(query, 200).then(
        (hits) => live && setFound({ query, hits }),
        (err) => {
          if (!live) return
          console.warn('[NotesPage] search failed:', err)
          setFound({ query, hits: [] })
        },
      )
    }, SEARCH_DELAY_MS)
    return () => {
      live = false
      clearTimeout(timer)
    }
  }, [query])
  const hits = query.trim() && found?.query === query ? found.hits : []
  const searching = !!query.trim() && found?.query !== query

  useEffect(() => {
    if (!active || !activeIsNote) return
    let live = true
    un.searchNotes(backlinkQuery(active), 60).then(
      (hits) => live && setLinked({ path: active, links: backlinksFrom(hits, active) }),
      () => live && setLinked({ path: active, links: [] }),
    )
    return () => {
      live = false
    }
  }, [active, activeIsNote, entries])
  const backlinks = linked && linked.path === active ? linked.links : []

  const openHit = async (path: string, hit: NoteSearchHit) => {
    await open(path)
    if (hit.line > 0) {
      setPrefs({ viewMode: 'split' })
      setTimeout(() => editorRef.current?.goToLine(hit.line), 120)
    }
  }

  // --- links -----------------------------------------------------------------------------------

  const followLink = async (target: string) => {
    const found = resolveNoteLink(target, files, un.displayName)
    if (found) return void open(found)
    const folder = active ? un.folderOf(active) : ''
    setConfirm({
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
          setError(errorText(err))
        }
      },
    })
  }

  // --- import, export, printing ---------------------------------------------------------------

  const exportActive = async (kind: 'md' | 'html' | 'pdf') => {
    const doc = active ? docsStore.get().docs[active] : undefined
    if (!active || !doc) return
    if (kind === 'pdf') return void printNote()
    try {
      const name = un.displayName(active)
      const rendered =
        viewMode === 'editor' ? null : (previewRef.current?.scrollElement()?.querySelector('[data-note-root]') ?? null)
      const path = kind === 'md' ? await exportMarkdown(name, doc.text) : await exportHtml(rendered, name)
      showNotice(exportedNotice(path))
    } catch (err) {
      setError(errorText(err))
    }
  }

  const importPicked = async (picked: PickedFile[]) => {
    if (!picked.length) return
    const result = await importFiles(picked, active ? un.folderOf(active) : '', allPaths())
    const listed = await list()
    showNotice(importNotice(result))
    if (result.firstPath) await open(result.firstPath, listed ?? undefined)
  }

  // --- keyboard --------------------------------------------------------------------------------

  const pickTool = (t: DrawingTool | null) => {
    setTool(t)
    if (!t) setSelectedDrawing(null)
  }
  useNotesShortcuts({
    viewMode,
    noteOpen: activeIsNote,
    annotationsReady: store.hydrated,
    selectedDrawing,
    noteFieldOpen,
    save: () => void explicitSave(),
    setViewMode: (mode) => setPrefs({ viewMode: mode }),
    focusSearch: () => searchRef.current?.focus(),
    newNote: () => void create(active ? un.folderOf(active) : '', 'note'),
    undo: store.undo,
    redo: store.redo,
    closeNoteField: () => setNoteFieldOpen(false),
    pickTool,
    deleteDrawing: (id) => {
      store.begin()
      store.setDrawings((list) => list.filter((d) => d.id !== id))
      setSelectedDrawing(null)
    },
  })

  // --- scrolling -------------------------------------------------------------------------------

  const onPreviewScroll = (el: HTMLElement) => {
    const headings = [
      ...el.querySelectorAll<HTMLElement>(
        '[data-note-root] h1, [data-note-root] h2, [data-note-root] h3, [data-note-root] h4, [data-note-root] h5, [data-note-root] h6',
      ),
    ]
    const top = el.getBoundingClientRect().top
    let current: string | null = null
    for (const h of headings) if (h.getBoundingClientRect().top - top <= 90) current = h.id
    setActiveHeading(current)
    if (viewMode === 'split' && following.current !== 'editor' && editorScroll.current) {
      following.current = 'preview'
      const f = el.scrollTop / Math.max(1, el.scrollHeight - el.clientHeight)
      const ed = editorScroll.current
      ed.scrollTop = f * (ed.scrollHeight - ed.clientHeight)
      requestAnimationFrame(() => (following.current = null))
    }
  }
  const onEditorScroll = (ed: HTMLElement) => {
    const el = previewRef.current?.scrollElement()
    if (viewMode !== 'split' || following.current === 'preview' || !el) return
    following.current = 'editor'
    const f = ed.scrollTop / Math.max(1, ed.scrollHeight - ed.clientHeight)
    el.scrollTop = f * (el.scrollHeight - el.clientHeight)
    requestAnimationFrame(() => (following.current = null))
  }

  const jumpToHeading = (id: string, text: string) => {
    if (viewMode !== 'editor' && previewRef.current?.scrollToHeading(id)) return
    const lines = (activeDoc?.text ?? '').split('\n')
    const want = text.toLowerCase()
    const at = lines.findIndex(
      (l) =>
        /^#{1,6}\s/.test(l) &&
        l
          .replace(/^#{1,6}\s+/, '')
          .replace(/[*_`~]/g, '')
          .replace(/\s*#*\s*$/, '')
          .trim()
          .toLowerCase() === want,
    )
    if (at >= 0) editorRef.current?.goToLine(at + 1)
  }

  const applyMark = (type: AnnotationType, noteText?: string) => {
    previewRef.current?.applyMark(type, noteText)
    setNoteFieldOpen(false)
  }

  // --- layout ----------------------------------------------------------------------------------

  const actions = (
    <div className="flex items-center gap-1">
      <button
        type="button"
        className="rounded p-1.5 hover:bg-[var(--surface-2)]"
        title={prefs.explorerOpen ? 'Hide explorer' : 'Show explorer'}
        aria-label={prefs.explorerOpen ? 'Hide explorer' : 'Show explorer'}
        onClick={() => setPrefs({ explorerOpen: !prefs.explorerOpen })}
      >
        <PanelLeft size={16} />
      </button>
      <button
        type="button"
        className="rounded p-1.5 hover:bg-[var(--surface-2)]"
        title={prefs.railOpen ? 'Hide utility rail' : 'Show utility rail'}
        aria-label={prefs.railOpen ? 'Hide utility rail' : 'Show utility rail'}
        onClick={() => setPrefs({ railOpen: !prefs.railOpen })}
      >
        <PanelRight size={16} />
      </button>
    </div>
  )

  // A note whose preview fails to render keeps its editor, tabs and rail working.
  const preview = active && activeDoc && activeIsNote && (
    <NotesErrorBoundary compact resetKey={active}>
      <NotePreview
        ref={previewRef}
        path={active}
        text={activeDoc.text}
        store={store}
        tool={tool}
        drawColor={drawColor}
        drawWidth={drawWidth}
        markColor={markColor}
        selectedDrawing={selectedDrawing}
        setSelectedDrawing={setSelectedDrawing}
        zoom={zoom}
        keepSelection={noteFieldOpen}
        onFollowLink={(t) => void followLink(t)}
        onOutsideLink={(url) => void links.openWindow(url)}
        onBrowserLink={(url) => void links.openInBrowser(url)}
        onToggleTask={(i, done) => edit(active, toggleTask(docsStore.get().docs[active].text, i, done))}
        onImageWidth={(i, w) => edit(active, setImageWidth(docsStore.get().docs[active].text, i, w))}
        onSelectionChange={setHasSelection}
        onScroll={onPreviewScroll}
      />
    </NotesErrorBoundary>
  )
  const editor = active && activeDoc && activeIsNote && (
    <NoteEditor
      ref={editorRef}
      notePath={active}
      value={activeDoc.text}
      onChange={(t) => edit(active, t)}
      onSave={() => void explicitSave()}
      onScroll={onEditorScroll}
      scrollRef={(el) => (editorScroll.current = el)}
    />
  )

  return (
    <PageShell title="Notes" immersive fluid fill actions={actions}>
      <div className="notes-app flex h-full min-h-0" data-testid="notes-page">
        {prefs.explorerOpen && (
          <div
            className="flex shrink-0 flex-col border-r border-[var(--border)]"
            style={{ width: narrowExplorer ? '13rem' : '16.5rem', minWidth: '12rem' }}
            data-testid="notes-explorer-column"
          >
            <NotesExplorer
              ref={searchRef}
              tree={tree}
              loading={loading}
              active={active}
              dirty={dirty}
              favorites={prefs.favorites}
              pinned={prefs.pinned}
              recent={prefs.recent}
              expanded={prefs.expanded}
              sort={prefs.sort}
              query={query}
              searching={searching}
              hits={hits}
              onOpen={(p) => void open(p)}
              onToggleExpanded={toggleExpanded}
              onNewNote={(f) => void create(f, 'note')}
              onNewFolder={(f) => void newFolder(f)}
              onNewCanvas={(f) => void create(f, 'canvas')}
              onRename={(n, name) => void rename(n, name)}
              onDelete={remove}
              onDuplicate={(n) => void duplicate(n)}
              onMove={(p, f) => void move(p, f)}
              onToggleFavorite={toggleFavorite}
              onTogglePin={togglePin}
              onSort={(sort) => setPrefs({ sort })}
              onQuery={setQuery}
              onOpenHit={(p, h) => void openHit(p, h)}
            />
            <ImportButtons onFiles={(picked) => void importPicked(picked)} />
          </div>
        )}
        <div className="flex min-w-0 flex-1 flex-col">
          <div className="flex items-center gap-1 overflow-x-auto border-b border-[var(--border)] px-2">
            {/* A tab holds no other control: from the keyboard a focused tab opens with Enter or Space and
                closes with Delete, and its cross is the pointer's way to close it. */}
            <div role="tablist" aria-label="Open notes" className="flex items-center gap-1">
              {prefs.tabs
                .filter((t) => docs[t])
                .map((t) => (
                  <div
                    key={t}
                    role="tab"
                    tabIndex={0}
                    aria-selected={t === active}
                    aria-keyshortcuts="Delete"
                    className={`flex items-center gap-1 rounded-t px-2 py-1 text-sm ${t === active ? 'bg-[var(--surface-2)] font-medium' : 'opacity-80'}`}
                    onClick={() => void open(t)}
                    onAuxClick={(e) => e.button === 1 && void closeTab(t)}
                    onKeyDown={(e) => {
                      if (e.target !== e.currentTarget) return
                      if (e.key === 'Enter' || e.key === ' ') {
                        e.preventDefault()
                        void open(t)
                      } else if (e.key === 'Delete') {
                        e.preventDefault()
                        void closeTab(t)
                      }
                    }}
                  >
                    {un.isCanvas(t) ? <LayoutDashboard size={13} /> : <FileText size={13} />}
                    <span className="max-w-[12rem] truncate">{un.displayName(t)}</span>
                    {dirty.has(t) && <span className="h-1.5 w-1.5 rounded-full bg-[var(--accent)]" />}
                    <span
                      aria-hidden
                      title="Close tab"
                      className="rounded p-0.5 hover:bg-[var(--surface)]"
                      onClick={(e) => {
                        e.stopPropagation()
                        void closeTab(t)
                      }}
                    >
                      <X size={12} />
                    </span>
                  </div>
                ))}
            </div>
            <span className="ml-auto whitespace-nowrap px-2 text-xs opacity-70" data-testid="save-status">
              {active ? STATUS_TEXT[statusShown] : ''}
            </span>
            {active && activeIsNote && <VersionHistoryButton onClick={() => setHistoryOpen(true)} />}
            {active && <ExportMenu note={activeIsNote} onExport={(kind) => void exportActive(kind)} />}
          </div>
          {active && activeIsNote && (
            <div className="flex flex-wrap items-center gap-1 border-b border-[var(--border)] px-2 py-1 text-xs">
              {(
                [
                  ['preview', 'Preview only (Ctrl+Shift+P)', Eye],
                  ['split', 'Split view (Ctrl+E cycles)', Columns2],
                  ['editor', 'Editor only', Pencil],
                ] as const
              ).map(([mode, title, Icon]) => (
                <button
                  key={mode}
                  type="button"
                  title={title}
                  aria-label={title}
                  aria-pressed={viewMode === mode}
                  className={`rounded p-1 ${viewMode === mode ? 'bg-[var(--surface-2)]' : ''}`}
                  onClick={() => setPrefs({ viewMode: mode })}
                >
                  <Icon size={15} />
                </button>
              ))}
              {viewMode !== 'editor' && (
                <AnnotationToolbar
                  disabled={!store.hydrated}
                  hasSelection={hasSelection}
                  noteFieldOpen={noteFieldOpen}
                  setNoteFieldOpen={setNoteFieldOpen}
                  onMark={applyMark}
                  tool={tool}
                  setTool={pickTool}
                  drawColor={drawColor}
                  setDrawColor={setDrawColor}
                  drawWidth={drawWidth}
                  setDrawWidth={setDrawWidth}
                  markColor={markColor}
                  setMarkColor={setMarkColor}
                  store={store}
                  selectedDrawing={selectedDrawing}
                  setSelectedDrawing={setSelectedDrawing}
                  confirm={(c) => setConfirm(c)}
                />
              )}
              <span className="ml-auto flex items-center gap-1">
                <button
                  type="button"
                  title="Zoom out"
                  aria-label="Zoom out"
                  className="rounded px-1.5"
                  onClick={() => setZoom((z) => Math.max(0.6, Math.round((z - 0.1) * 10) / 10))}
                >
                  −
                </button>
                <span className="tabular-nums">{Math.round(zoom * 100)}%</span>
                <button
                  type="button"
                  title="Zoom in"
                  aria-label="Zoom in"
                  className="rounded px-1.5"
                  onClick={() => setZoom((z) => Math.min(2, Math.round((z + 0.1) * 10) / 10))}
                >
                  +
                </button>
              </span>
            </div>
          )}
          {notice && (
            <div className="px-3 py-1 text-xs text-[var(--accent)]" role="status">
              {notice}
            </div>
          )}
          {store.readError && active && activeIsNote && (
            <div className="px-3 py-1 text-xs text-amber-700" role="status">
              This note's annotations could not be read ({store.readError}); they are not changed.
            </div>
          )}
          {error && (
            <div
              className="flex items-center gap-2 bg-red-50 px-3 py-1 text-xs text-red-700 dark:bg-red-950 dark:text-red-200"
              role="alert"
            >
              <span className="flex-1">{error}</span>
              <button type="button" aria-label="Dismiss" onClick={() => setError(null)}>
                <X size={12} />
              </button>
            </div>
          )}
          <div className="flex min-h-0 flex-1">
            {!active ? (
              <div className="m-auto text-center">
                <p className="text-lg font-semibold">No note open</p>
                <p className="mt-1 text-sm opacity-70">Pick a note from the explorer, or create a new one.</p>
                <div className="mt-3 flex justify-center gap-2">
                  <button
                    type="button"
                    className="rounded bg-[var(--accent)] px-3 py-1.5 text-sm text-white"
                    onClick={() => void create('', 'note')}
                  >
                    New note
                  </button>
                  <button
                    type="button"
                    className="rounded border border-[var(--border)] px-3 py-1.5 text-sm"
                    onClick={() => void create('', 'canvas')}
                  >
                    New canvas
                  </button>
                </div>
              </div>
            ) : !activeIsNote ? (
              <div className="min-w-0 flex-1">
                {activeDoc && (
                  <CanvasSlot
                    path={active}
                    text={activeDoc.text}
                    onChange={(text) => edit(active, text)}
                    onDirty={() => docsStore.update(touched)}
                  />
                )}
              </div>
            ) : viewMode === 'split' ? (
              <SplitView ratio={prefs.splitRatio} left={editor} right={preview} />
            ) : (
              <div className="min-w-0 flex-1">{viewMode === 'editor' ? editor : preview}</div>
            )}
            {active && activeIsNote && activeDoc && prefs.railOpen && railFits && (
              <div className="notes-rail shrink-0 border-l border-[var(--border)]" style={{ width: '17rem' }}>
                <NoteRail
                  path={active}
                  text={activeDoc.text}
                  created={activeDoc.meta?.created}
                  modified={activeDoc.meta?.modified}
                  size={activeDoc.meta?.size}
                  backlinks={backlinks}
                  activeHeading={activeHeading ?? outlineOf(activeDoc.text)[0]?.id ?? null}
                  onJump={jumpToHeading}
                  onOpen={(p) => void open(p)}
                  onTag={setQuery}
                />
              </div>
            )}
          </div>
        </div>
      </div>
      {historyOpen && active && activeIsNote && activeDoc && (
        <VersionHistory
          path={active}
          text={activeDoc.text}
          onRestore={(text) => edit(active, text)}
          onClose={() => setHistoryOpen(false)}
        />
      )}
      <ConfirmDialog
        open={!!confirm}
        title={confirm?.title ?? ''}
        description={confirm?.description}
        confirmLabel={confirm?.confirmLabel}
        danger={confirm?.danger}
        onConfirm={() => {
          const c = confirm
          setConfirm(null)
          c?.run()
        }}
        onCancel={() => setConfirm(null)}
      />
    </PageShell>
  )
}

function SplitView({ ratio, left, right }: { ratio: number; left: React.ReactNode; right: React.ReactNode }) {
  const box = useRef<HTMLDivElement>(null)
  const clamp = (r: number) => Math.min(0.85, Math.max(0.15, r))
  return (
    <div ref={box} className="flex min-w-0 flex-1">
      <div className="min-w-0" style={{ width: `${ratio * 100}%` }}>
        {left}
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        tabIndex={0}
        title="Drag to resize"
        aria-label="Drag to resize"
        className="w-1.5 shrink-0 cursor-col-resize bg-[var(--border)] hover:bg-[var(--accent)]"
        onKeyDown={(e) => {
          if (e.key === 'ArrowLeft') setPrefs({ splitRatio: clamp(ratio - 0.05) })
          if (e.key === 'ArrowRight') setPrefs({ splitRatio: clamp(ratio + 0.05) })
        }}
        onPointerDown={(e) => {
          e.preventDefault()
          const moveTo = (ev: PointerEvent) => {
            const r = box.current!.getBoundingClientRect()
            setPrefs({ splitRatio: clamp((ev.clientX - r.left) / r.width) })
          }
          const up = () => {
            window.removeEventListener('pointermove', moveTo)
            window.removeEventListener('pointerup', up)
          }
          window.addEventListener('pointermove', moveTo)
          window.addEventListener('pointerup', up)
        }}
      />
      <div className="min-w-0 flex-1">{right}</div>
    </div>
  )
}
