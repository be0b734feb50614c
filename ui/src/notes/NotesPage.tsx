// The notes application: the explorer, tabs with the open document (editor, preview or both) and
// the utility rail, over the user's notes folder. The open documents live in one state
// (openDocs.ts); their text reaches the disk through its write effect (docWrites.ts): the autosave
// after an edit, explicit saves, and the writes on closing a tab, moving a file or leaving the page.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { PanelLeft, PanelRight, X } from 'lucide-react'
import ConfirmDialog from '@/core/components/ConfirmDialog'
import { useFrameParts } from '@/core/frameParts'
import { useMediaQuery } from '@/core/mediaQuery'
import { useStore } from '@/core/store'
import type { AnnotationType } from './annotationEngine'
import { CanvasSlot } from './canvas/CanvasSlot'
import type { NoteEntry, NoteSearchHit } from './commands'
import { useDocWrites } from './docWrites'
import { buildTree } from './explorerModel'
import { documentSwitched, toolPicked, useMarkupTools } from './markupTools'
import { useNoteFiles, type Confirm } from './noteFiles'
import { NoteEditor, type NoteEditorHandle } from './NoteEditor'
import { NotePreview, type NotePreviewHandle } from './NotePreview'
import { NoteRail } from './NoteRail'
import { NoteTabs } from './NoteTabs'
import { NoteViewBar } from './NoteViewBar'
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
import { ImportButtons } from './NotesIoControls'
import { useNotesShortcuts } from './notesKeys'
import {
  closeTab as closeTabPref,
  getPrefs,
  hydratePrefs,
  markOpened,
  setPosition,
  setPrefs,
  subscribePrefs,
  toggleExpanded,
  toggleFavorite,
  togglePin,
  type NotesPrefs,
} from './notesPrefs'
import { outline as outlineOf, setImageWidth, toggleTask } from './noteText'
import { cancelled, closed, createOpenDocs, dirtyPaths, edited, opened, shownStatus, touched } from './openDocs'
import { useOutsideLinks } from './outsideLinks'
import { SplitView } from './SplitView'
import { useNoteAnnotations } from './useNoteAnnotations'
import { useNoteScroll } from './useNoteScroll'
import { useNoteSearch } from './useNoteSearch'
import * as un from './userNotes'
import { VersionHistory } from './VersionHistory'
import { WELCOME_NOTE, WELCOME_NOTE_NAME } from './welcomeNote'

const NOTICE_MS = 6000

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
  const markup = useMarkupTools()
  const { tools, update: changeTools } = markup
  const [historyOpen, setHistoryOpen] = useState(false)
  const scrolls = useRef(new Map<string, number>())
  const editorRef = useRef<NoteEditorHandle>(null)
  const previewRef = useRef<NotePreviewHandle>(null)
  const searchRef = useRef<HTMLInputElement>(null)
  // Narrow windows get a slimmer explorer and lose the rail.
  const narrowExplorer = useMediaQuery('(max-width: 759.98px)')
  const railFits = !useMediaQuery('(max-width: 1099.98px)')

  const viewMode = prefs.viewMode
  const active = prefs.active && docs[prefs.active] ? prefs.active : null
  const activeDoc = active ? docs[active] : null
  const activeIsNote = !!active && !un.isCanvas(active)
  const sidePath = active && activeIsNote ? active : null
  const store = useNoteAnnotations(sidePath)
  const { hits, searching, backlinks } = useNoteSearch(query, sidePath, entries)
  const scroll = useNoteScroll(viewMode, previewRef, editorRef)
  const { setActiveHeading } = scroll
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

  /** Lists the folder again, or takes the answer of a listing already asked for. */
  const list = useCallback(async (asked?: Promise<NoteEntry[]>): Promise<NoteEntry[] | null> => {
    try {
      const listed = await (asked ?? un.listNotes())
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
      changeTools(documentSwitched)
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
    [entries, docsStore, changeTools, setActiveHeading],
  )

  // Start: preferences, the listing, the welcome note of an empty folder, the last document.
  useEffect(() => {
    const unsubscribe = subscribePrefs(setPrefsState)
    let live = true
    void (async () => {
      // The folder is asked for at once; its entries are shown once the stored preferences (the sort
      // among them) are in.
      const asked = un.listNotes()
      asked.catch(() => undefined) // a failure is reported below, or not at all once the page is gone
      await hydratePrefs()
      if (!live) return
      setPrefsState(getPrefs())
      const listed = await list(asked)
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

  const { create, newFolder, rename, move, duplicate, remove, followLink } = useNoteFiles({
    entries,
    files,
    active,
    list,
    open,
    docs: docsStore,
    writes,
    annotations: store,
    sidePath,
    fail: (err) => setError(errorText(err)),
    notify: showNotice,
    confirm: setConfirm,
  })

  // --- search and backlinks --------------------------------------------------------------------

  const openHit = async (path: string, hit: NoteSearchHit) => {
    await open(path)
    if (hit.line > 0) {
      setPrefs({ viewMode: 'split' })
      setTimeout(() => editorRef.current?.goToLine(hit.line), 120)
    }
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
    // Names are chosen against the folder as it is now: a write replaces the note of its name, and
    // one the page has not listed yet (files picked as the page opens) would be lost.
    const present = await list()
    if (!present) return
    const result = await importFiles(
      picked,
      active ? un.folderOf(active) : '',
      present.map((e) => e.path),
    )
    const listed = await list()
    showNotice(importNotice(result))
    if (result.firstPath) await open(result.firstPath, listed ?? undefined)
  }

  // --- keyboard --------------------------------------------------------------------------------

  useNotesShortcuts({
    viewMode,
    noteOpen: activeIsNote,
    annotationsReady: store.hydrated,
    selectedDrawing: tools.selectedDrawing,
    noteFieldOpen: tools.noteFieldOpen,
    save: () => void explicitSave(),
    setViewMode: (mode) => setPrefs({ viewMode: mode }),
    focusSearch: () => searchRef.current?.focus(),
    newNote: () => void create(active ? un.folderOf(active) : '', 'note'),
    undo: store.undo,
    redo: store.redo,
    closeNoteField: () => markup.set({ noteFieldOpen: false }),
    pickTool: (tool) => markup.update((s) => toolPicked(s, tool)),
    deleteDrawing: (id) => {
      store.begin()
      store.setDrawings((list) => list.filter((d) => d.id !== id))
      markup.set({ selectedDrawing: null })
    },
  })

  const applyMark = (type: AnnotationType, noteText?: string) => {
    previewRef.current?.applyMark(type, noteText)
    markup.set({ noteFieldOpen: false })
  }

  // --- layout ----------------------------------------------------------------------------------

  const toggles = [
    ['explorer', prefs.explorerOpen, PanelLeft, () => setPrefs({ explorerOpen: !prefs.explorerOpen })],
    ['utility rail', prefs.railOpen, PanelRight, () => setPrefs({ railOpen: !prefs.railOpen })],
  ] as const
  const actions = (
    <div className="flex items-center gap-1">
      {toggles.map(([what, open, Icon, flip]) => (
        <button
          key={what}
          type="button"
          className="rounded p-1.5 hover:bg-[var(--surface-2)]"
          title={`${open ? 'Hide' : 'Show'} ${what}`}
          aria-label={`${open ? 'Hide' : 'Show'} ${what}`}
          onClick={flip}
        >
          <Icon size={16} />
        </button>
      ))}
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
        tool={tools.tool}
        drawColor={tools.drawColor}
        drawWidth={tools.drawWidth}
        markColor={tools.markColor}
        selectedDrawing={tools.selectedDrawing}
        setSelectedDrawing={(selectedDrawing) => markup.set({ selectedDrawing })}
        zoom={tools.zoom}
        keepSelection={tools.noteFieldOpen}
        onFollowLink={(t) => void followLink(t)}
        onOutsideLink={(url) => void links.openWindow(url)}
        onBrowserLink={(url) => void links.openInBrowser(url)}
        onToggleTask={(i, done) => edit(active, toggleTask(docsStore.get().docs[active].text, i, done))}
        onImageWidth={(i, w) => edit(active, setImageWidth(docsStore.get().docs[active].text, i, w))}
        onSelectionChange={(hasSelection) => markup.set({ hasSelection })}
        onScroll={scroll.onPreviewScroll}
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
      onScroll={scroll.onEditorScroll}
      scrollRef={scroll.editorScrollRef}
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
          <NoteTabs
            tabs={prefs.tabs.filter((t) => docs[t])}
            active={active}
            dirty={dirty}
            status={statusShown}
            onOpen={(t) => void open(t)}
            onClose={(t) => void closeTab(t)}
            onHistory={() => setHistoryOpen(true)}
            onExport={(kind) => void exportActive(kind)}
          />
          {active && activeIsNote && (
            <NoteViewBar
              viewMode={viewMode}
              markup={markup}
              annotations={store}
              onMark={applyMark}
              confirm={(c) => setConfirm(c)}
            />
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
                  activeHeading={scroll.activeHeading ?? outlineOf(activeDoc.text)[0]?.id ?? null}
                  onJump={(id, text) => scroll.jumpToHeading(id, text, activeDoc.text)}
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
