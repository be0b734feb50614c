// The notes pane of the lecture workspace: the lecture's note or the user's own notes, with the
// contents list, the latest-notes download, Ask AI, printing and reading mode.

import { useEffect, useRef, useState } from 'react'
import {
  Check,
  CloudDownload,
  List,
  Loader2,
  Maximize2,
  Minimize2,
  Printer,
  Sparkles,
  TriangleAlert,
} from 'lucide-react'
import { syncNotes } from '@/core/sync'
import { NotesErrorBoundary, addressAnnotationKey, lectureAnnotationKey, lectureStorageId } from '@/notes'
import { AskAiPanel, type Lecture } from '@/content'
import { LectureAnnotations } from './LectureAnnotations'
import { LectureNoteViewer } from './LectureNoteViewer'
import { printNotes } from './printNotes'
import { SelfNotes } from './SelfNotes'
import { notesScrollKey, useNoteContents } from './useNoteContents'

export const DOWNLOAD_RESET_MS = 2500

type DownloadState = 'idle' | 'running' | 'success' | 'error'

const DOWNLOAD_TITLES: Record<DownloadState, string> = {
  idle: 'Download the latest notes',
  running: 'Downloading latest notes…',
  success: 'Notes are up to date',
  error: 'Couldn’t download notes — check your connection and try again',
}

export interface LectureNotesPanelProps {
  notesUrl: string | null
  notesPath?: string
  active: Lecture | null
  subject: string
  activeId: string | null
  isMaximized?: boolean
  onToggleMaximize?: () => void
}

const toolButton =
  'inline-flex items-center gap-1.5 rounded-md border border-[var(--line)] px-2 py-1 text-xs font-medium disabled:opacity-50'

function useLatestNotesDownload(onUpdated: () => void) {
  const [state, setState] = useState<DownloadState>('idle')
  const running = useRef(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), [])
  const finish = (next: DownloadState) => {
    setState(next)
    if (timer.current) clearTimeout(timer.current)
    timer.current = setTimeout(() => setState('idle'), DOWNLOAD_RESET_MS)
  }
  const download = async () => {
    // the engine's online flag is not asked: with loopback only it says offline while the notes
    // service answers; a service that cannot be reached ends in the error state all the same
    if (running.current) return
    running.current = true
    setState('running')
    const answer = await syncNotes({ force: true })
    running.current = false
    if (answer) onUpdated()
    finish(answer ? 'success' : 'error')
  }
  return { state, download }
}

export function LectureNotesPanel({
  notesUrl,
  notesPath,
  active,
  subject,
  activeId,
  isMaximized = false,
  onToggleMaximize,
}: LectureNotesPanelProps) {
  const [view, setView] = useState<'notes' | 'mine'>('notes')
  const [tocOpen, setTocOpen] = useState(false)
  const [askOpen, setAskOpen] = useState(false)
  const [reloadVersion, setReloadVersion] = useState(0)
  const panel = useRef<HTMLDivElement>(null)
  const noteContent = useRef<HTMLDivElement>(null)
  const mineContent = useRef<HTMLDivElement>(null)
  const storageId = active ? lectureStorageId(subject, active.id) : null
  const [renderKey, setRenderKey] = useState('')
  const annotationKey = active
    ? lectureAnnotationKey(subject, active.id)
    : notesUrl
      ? addressAnnotationKey(notesUrl)
      : ''
  const legacyAnnotationKey = active && notesUrl ? addressAnnotationKey(notesUrl) : null
  const notePath = active && notesPath ? `${notesPath}/${active.notes}` : null
  const {
    headings,
    active: current,
    jump,
  } = useNoteContents(panel, notesScrollKey(subject, activeId), storageId ?? notesUrl ?? notePath ?? '')
  const { state: download, download: downloadLatest } = useLatestNotesDownload(() => setReloadVersion((v) => v + 1))

  const print = () => {
    const target = view === 'mine' ? mineContent.current : noteContent.current
    if (!target) return
    const title = active?.title ?? 'Notes'
    void printNotes(target, { title: view === 'mine' ? `${title} — My Notes` : title, subject })
  }

  const DownloadIcon = { idle: CloudDownload, running: Loader2, success: Check, error: TriangleAlert }[download]

  return (
    <div className="relative flex h-full min-h-0 flex-col">
      <div className="flex flex-wrap items-center gap-2 border-b border-[var(--line)] px-3 py-2">
        <div role="group" aria-label="Notes view" className="flex rounded-md border border-[var(--line)] text-xs">
          {(['notes', 'mine'] as const).map((v) => (
            <button
              key={v}
              type="button"
              aria-pressed={view === v}
              className={`px-2.5 py-1 ${view === v ? 'bg-[var(--blue-fill)] text-white' : ''}`}
              onClick={() => setView(v)}
            >
              {v === 'notes' ? 'Notes' : 'My Notes'}
            </button>
          ))}
        </div>
        {view === 'notes' && (
          <>
            {notePath && <span className="truncate font-mono text-xs text-[var(--text-soft)]">{notePath}</span>}
            <span className="flex-1" />
            <button
              type="button"
              className={toolButton}
              title={DOWNLOAD_TITLES[download]}
              aria-label="Download the latest notes"
              onClick={() => void downloadLatest()}
            >
              <DownloadIcon size={14} className={download === 'running' ? 'animate-spin' : ''} />
            </button>
            <button
              type="button"
              className={toolButton}
              disabled={headings.length === 0}
              aria-expanded={tocOpen}
              onClick={() => {
                setTocOpen((o) => !o)
                setAskOpen(false)
              }}
            >
              <List size={14} /> On this page
            </button>
          </>
        )}
        {view === 'mine' && <span className="flex-1" />}
        <button
          type="button"
          className={toolButton}
          aria-expanded={askOpen}
          onClick={() => {
            setAskOpen((o) => !o)
            setTocOpen(false)
          }}
        >
          <Sparkles size={14} /> Ask AI
        </button>
        <button
          type="button"
          className={toolButton}
          title="Print to PDF (matches current theme)"
          aria-label="Print to PDF (matches current theme)"
          onClick={print}
        >
          <Printer size={14} />
        </button>
        {onToggleMaximize && (
          <button
            type="button"
            className={toolButton}
            title={isMaximized ? 'Exit reading mode' : 'Reading mode (full-width notes)'}
            aria-label={isMaximized ? 'Exit reading mode' : 'Reading mode (full-width notes)'}
            onClick={onToggleMaximize}
          >
            {isMaximized ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
          </button>
        )}
      </div>
      {tocOpen && view === 'notes' && (
        <nav
          aria-label="On this page"
          className="absolute right-3 top-12 z-20 max-h-[60vh] w-72 overflow-y-auto rounded-xl border border-[var(--line)] bg-[var(--surface)] p-2 shadow-lg"
        >
          <p className="px-2 pb-1 text-xs font-semibold uppercase text-[var(--text-soft)]">On this page</p>
          {headings.map((h) => (
            <button
              key={h.id}
              type="button"
              className={`block w-full truncate rounded px-2 py-1 text-left text-sm hover:bg-[var(--line)] ${
                current === h.id ? 'font-semibold text-[var(--blue)]' : ''
              }`}
              style={{ paddingLeft: 8 + 12 * (h.level - 1) }}
              onClick={() => {
                jump(h.id)
                setTocOpen(false)
              }}
            >
              {h.text}
            </button>
          ))}
        </nav>
      )}
      <div className="relative">
        <AskAiPanel open={askOpen} onClose={() => setAskOpen(false)} subject={subject} topic={active?.title} />
      </div>
      <div ref={panel} className="min-h-0 flex-1 overflow-y-auto">
        {view === 'notes' ? (
          <NotesErrorBoundary resetKey={activeId}>
            <LectureNoteViewer
              url={active ? notesUrl : null}
              notePath={notePath}
              storageId={storageId}
              docClass={isMaximized ? 'md-doc' : ''}
              reloadVersion={reloadVersion}
              contentRef={noteContent}
              onRender={setRenderKey}
            />
            {annotationKey && (
              <LectureAnnotations
                root={noteContent}
                docKey={annotationKey}
                legacyKey={legacyAnnotationKey}
                renderKey={renderKey}
              />
            )}
          </NotesErrorBoundary>
        ) : (
          <div ref={mineContent} className="notes-print-container">
            <SelfNotes storageId={storageId} />
          </div>
        )}
      </div>
    </div>
  )
}
