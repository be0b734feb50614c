// The lecture workspace of one subject: playlist, player and the lecture's notes, in four layouts on
// a desktop window and as tabs on a narrow one. The player frame is mounted once and never moves in
// the tree, so switching layouts or tabs keeps the video where it is.

import { useCallback, useEffect, useState, type CSSProperties } from 'react'
import { useSearchParams } from 'react-router'
import {
  Check,
  ChevronLeft,
  Code2,
  ChevronRight,
  Columns2,
  Copy,
  ListVideo,
  Monitor,
  NotebookText,
  Rows2,
  X,
} from 'lucide-react'
import { useFrameParts } from '@/core/frameParts'
import { notesStatus } from '@/core/lib/db'
import { useIsDesktop } from '@/core/mediaQuery'
import { useShortcuts } from '@/core/shortcuts'
import { readLocal, writeLocal } from '@/core/storage'
import { syncNotes } from '@/core/sync'
import type { Lecture } from '@/content'
import { LectureNotesPanel, notesUrlFor } from '@/library/lectureNotes'
import { RevisionButton } from '@/planner'
import { LeetCodePanel } from '@/sites'
import { PlaylistPanel } from './PlaylistPanel'
import { useLectureProgress } from './useLectureProgress'
import { usePlayer } from './usePlayer'
import { videoIdOf, watchAddress } from './videoId'

export type LayoutId = 'split' | 'video' | 'notes' | 'theater'
type MobileTab = 'video' | 'notes' | 'playlist'

const LAYOUTS: [LayoutId, string, typeof Columns2][] = [
  ['split', 'Side by side', Columns2],
  ['video', 'Video focus', Rows2],
  ['notes', 'Notes focus', NotebookText],
  ['theater', 'Theater', Monitor],
]
const COPIED_MS = 1600

export interface SubjectLayoutProps {
  subject: string
  subtitle?: string
  notesPath?: string
  playlist?: readonly Lecture[]
}

function useStored<T>(key: string, fallback: T, valid: (v: unknown) => v is T): [T, (v: T) => void] {
  const read = () => {
    try {
      const value: unknown = JSON.parse(readLocal(key) ?? 'null')
      return valid(value) ? value : fallback
    } catch {
      return fallback
    }
  }
  const [value, setValue] = useState<T>(read)
  const set = useCallback(
    (v: T) => {
      setValue(v)
      writeLocal(key, JSON.stringify(v))
    },
    [key],
  )
  return [value, set]
}

const isLayout = (v: unknown): v is LayoutId => v === 'split' || v === 'video' || v === 'notes' || v === 'theater'
const isTab = (v: unknown): v is MobileTab => v === 'video' || v === 'notes' || v === 'playlist'
const isBool = (v: unknown): v is boolean => typeof v === 'boolean'

function inEditable(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null
  if (!el || !el.tagName) return false
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable
}

async function copyText(text: string) {
  if (navigator.clipboard?.writeText) return navigator.clipboard.writeText(text)
  const area = document.createElement('textarea')
  area.value = text
  area.style.cssText = 'position:fixed;opacity:0;pointer-events:none'
  document.body.appendChild(area)
  area.select()
  const ok = document.execCommand('copy')
  area.remove()
  if (!ok) throw new Error('copy command refused')
}

const barButton =
  'inline-flex items-center gap-1 rounded-md border border-[var(--line)] px-2 py-1 text-xs font-medium disabled:opacity-40'

export function SubjectLayout({ subject, subtitle, notesPath, playlist = [] }: SubjectLayoutProps) {
  const { PageShell } = useFrameParts()
  const isDesktop = useIsDesktop()
  const lower = subject.toLowerCase()
  const [layout, setLayout] = useStored<LayoutId>(`quarn:subj:${lower}:layout`, 'split', isLayout)
  const [playlistOpen, setPlaylistOpen] = useStored(`quarn:subj:${lower}:playlistOpen`, true, isBool)
  const [mobileTab, setMobileTab] = useStored<MobileTab>(`quarn:subj:${lower}:mobileTab`, 'video', isTab)
  const [drawerOpen, setDrawerOpen] = useState(false)
  const [reading, setReading] = useState(false)
  const [copied, setCopied] = useState(false)
  // the lecture whose LeetCode problem is shown in place of its notes; another lecture shows notes
  const [problemFor, setProblemFor] = useState<string | null>(null)
  const progress = useLectureProgress(subject, playlist)
  const { setLastActive, initialIndex } = progress
  const [params, setParams] = useSearchParams()
  const requested = params.get('lecture')
  const requestedIndex = requested === null ? -1 : playlist.findIndex((l) => l.id === requested)
  const [index, setIndex] = useState(() => (requestedIndex >= 0 ? requestedIndex : initialIndex))
  // whether the lecture was chosen (by the address or the user) before the summary could move it
  const [chosen, setChosen] = useState(() => index !== 0 || requestedIndex >= 0)
  const [applied, setApplied] = useState<string | null>(null)

  // a lecture named in the address (on opening or by a later link) opens and becomes the last one
  if (requested === null && applied !== null) setApplied(null)
  if (requestedIndex >= 0 && requested !== applied) {
    setApplied(requested)
    setChosen(true)
    setIndex(requestedIndex)
  }
  useEffect(() => {
    if (requestedIndex < 0) return
    setLastActive(playlist[requestedIndex].id)
    setParams({}, { replace: true })
  }, [requestedIndex, playlist, setLastActive, setParams])

  // the summary's last lecture arrives after the first draw on a device with no record of its own
  if (!chosen && initialIndex !== 0) {
    setChosen(true)
    setIndex(initialIndex)
  }

  useEffect(() => {
    notesStatus().then(
      (status) => void syncNotes({ force: !status || !status.count }),
      () => void syncNotes(),
    )
  }, [])

  const safeIndex = playlist.length ? Math.min(index, playlist.length - 1) : -1
  const active = safeIndex >= 0 ? playlist[safeIndex] : null
  const videoId = active ? videoIdOf(active.videoId) : null
  const { frame, src } = usePlayer(videoId)

  const select = useCallback(
    (i: number) => {
      if (i < 0 || i >= playlist.length) return
      setChosen(true)
      setIndex(i)
      setLastActive(playlist[i].id)
    },
    [playlist, setLastActive],
  )

  // Shift does not matter to these keys; a select list keeps its arrows
  const notTaken = (e: KeyboardEvent) => !e.defaultPrevented && !inEditable(e.target)
  useShortcuts([
    { keys: ['ArrowLeft', 'Shift-ArrowLeft'], run: () => select(safeIndex - 1), when: notTaken, preventDefault: false },
    {
      keys: ['ArrowRight', 'Shift-ArrowRight'],
      run: () => select(safeIndex + 1),
      when: notTaken,
      preventDefault: false,
    },
  ])

  useEffect(() => {
    if (!copied) return
    const t = setTimeout(() => setCopied(false), COPIED_MS)
    return () => clearTimeout(t)
  }, [copied])

  if (problemFor !== null && problemFor !== active?.id) setProblemFor(null) // closes on a lecture change
  const problemOpen = !!active?.problemUrl && problemFor === active.id
  const done = playlist.filter((l) => progress.completed.has(l.id)).length
  const total = playlist.length
  const theater = isDesktop && layout === 'theater'
  const readingMode = isDesktop && reading
  const showPlaylistColumn = isDesktop && playlistOpen && layout !== 'theater' && !reading
  const notesVisible = isDesktop ? !theater || drawerOpen : mobileTab === 'notes'

  let videoStyle: CSSProperties = {}
  let notesStyle: CSSProperties = {}
  let panesStyle: CSSProperties = {}
  if (!isDesktop) {
    videoStyle = { display: mobileTab === 'video' ? 'flex' : 'none', flex: '1 1 0' }
    notesStyle = { display: mobileTab === 'notes' ? 'flex' : 'none', flex: '1 1 0' }
    panesStyle = { display: mobileTab === 'playlist' ? 'none' : 'flex', flexDirection: 'column' }
  } else if (readingMode) {
    videoStyle = { display: 'none' }
    notesStyle = { flex: '1 1 0' }
  } else if (layout === 'split') {
    panesStyle = { flexDirection: 'row' }
    videoStyle = { flex: '0 0 58%' }
    notesStyle = { flex: '0 0 42%' }
  } else if (layout === 'video') {
    panesStyle = { flexDirection: 'column' }
    videoStyle = { flex: '0 0 64%' }
    notesStyle = { flex: '0 0 36%' }
  } else if (layout === 'notes') {
    panesStyle = { flexDirection: 'column' }
    videoStyle = { flex: '0 0 36%', order: 2 }
    notesStyle = { flex: '0 0 64%', order: 1 }
  } else {
    videoStyle = { flex: '1 1 0' }
    notesStyle = drawerOpen
      ? {
          position: 'fixed',
          top: 0,
          right: 0,
          bottom: 0,
          width: 'min(36rem, 100vw)',
          zIndex: 50,
          background: 'var(--paper)',
          boxShadow: '0 0 40px rgba(0,0,0,.3)',
        }
      : { display: 'none' }
  }

  const copyLink = () => {
    if (!videoId) return
    copyText(watchAddress(videoId)).then(
      () => setCopied(true),
      (e: unknown) => console.warn('[VideoPanel] copy link failed:', e),
    )
  }

  return (
    <PageShell
      title={subject}
      subtitle={subtitle || `${total} videos · ${done} completed`}
      backTo="/subjects"
      backLabel="Learning"
      fluid
      fill
      immersive
    >
      <div className="flex min-h-0 flex-1 flex-col">
        {isDesktop && !readingMode && (
          <div className="flex items-center gap-3 border-b border-[var(--line)] px-3 py-2">
            {!playlistOpen && layout !== 'theater' && (
              <button type="button" className={barButton} title="Show playlist" onClick={() => setPlaylistOpen(true)}>
                <ListVideo size={14} /> Playlist
              </button>
            )}
            <span className="text-sm text-[var(--text-soft)]">
              {done} / {total} done
            </span>
            <span className="flex-1" />
            <div role="group" aria-label="Layout" className="flex rounded-md border border-[var(--line)]">
              {LAYOUTS.map(([id, label, Icon]) => (
                <button
                  key={id}
                  type="button"
                  title={label}
                  aria-label={label}
                  aria-pressed={layout === id}
                  className={`px-2 py-1 ${layout === id ? 'bg-[var(--blue-fill)] text-white' : ''}`}
                  onClick={() => {
                    setLayout(id)
                    setDrawerOpen(false)
                  }}
                >
                  <Icon size={15} />
                </button>
              ))}
            </div>
          </div>
        )}
        {!isDesktop && (
          <div role="tablist" aria-label="Section" className="flex border-b border-[var(--line)]">
            {(['video', 'notes', 'playlist'] as const).map((tab) => (
              <button
                key={tab}
                type="button"
                role="tab"
                aria-selected={mobileTab === tab}
                className={`flex-1 py-2 text-sm ${mobileTab === tab ? 'border-b-2 border-[var(--blue)] font-semibold' : ''}`}
                onClick={() => setMobileTab(tab)}
              >
                {tab === 'video' ? 'Video' : tab === 'notes' ? 'Notes' : 'Playlist'}
              </button>
            ))}
          </div>
        )}
        <div className="flex min-h-0 flex-1">
          {showPlaylistColumn && (
            <aside aria-label="Playlist" className="w-[300px] shrink-0 border-r border-[var(--line)]">
              <PlaylistPanel
                playlist={playlist}
                activeIndex={safeIndex}
                completed={progress.completed}
                completedOrder={progress.completedOrder}
                onSelect={select}
                onCollapse={() => setPlaylistOpen(false)}
              />
            </aside>
          )}
          {!isDesktop && mobileTab === 'playlist' && (
            <div className="min-h-0 flex-1">
              <PlaylistPanel
                playlist={playlist}
                activeIndex={safeIndex}
                completed={progress.completed}
                completedOrder={progress.completedOrder}
                onSelect={select}
              />
            </div>
          )}
          <div className="flex min-h-0 min-w-0 flex-1" style={panesStyle}>
            <section aria-label="Video" className="flex min-h-0 min-w-0 flex-col" style={videoStyle}>
              <div className="relative min-h-0 flex-1 bg-black">
                {total > 0 && (
                  <iframe
                    ref={frame}
                    src={src}
                    title="Video"
                    className="absolute inset-0 h-full w-full"
                    allow="autoplay; fullscreen; picture-in-picture; encrypted-media; clipboard-write; accelerometer; gyroscope"
                    allowFullScreen
                    referrerPolicy="strict-origin-when-cross-origin"
                  />
                )}
                {(!active || !videoId) && (
                  <div className="absolute inset-0 flex items-center justify-center bg-[var(--surface)] text-sm text-[var(--text-soft)]">
                    {!active ? 'No videos yet' : active.videoId ? 'Invalid video link' : 'No video for this lecture.'}
                  </div>
                )}
              </div>
              {active && (
                <div className="flex flex-wrap items-center gap-2 border-t border-[var(--line)] px-3 py-2">
                  <div className="min-w-[12rem] flex-1">
                    <p className="text-xs text-[var(--text-soft)]">
                      Video {safeIndex + 1} of {total}
                    </p>
                    <p className="truncate text-sm font-semibold">{active.title}</p>
                  </div>
                  <button
                    type="button"
                    className={barButton}
                    title={copied ? 'Copied!' : 'Copy video link'}
                    aria-label="Copy video link"
                    disabled={!videoId}
                    onClick={copyLink}
                  >
                    <Copy size={14} />
                  </button>
                  {active.problemUrl && (
                    <button
                      type="button"
                      className={`${barButton} ${problemOpen ? 'text-[var(--blue)]' : ''}`}
                      title={problemOpen ? 'Back to notes' : 'Open this problem on LeetCode, right here'}
                      aria-pressed={problemOpen}
                      onClick={() => setProblemFor(problemOpen ? null : active.id)}
                    >
                      {problemOpen ? <NotebookText size={14} /> : <Code2 size={14} />}{' '}
                      {problemOpen ? 'Notes' : 'LeetCode'}
                    </button>
                  )}
                  <button
                    type="button"
                    className={barButton}
                    title="Previous lecture (←)"
                    aria-label="Previous lecture (←)"
                    disabled={safeIndex <= 0}
                    onClick={() => select(safeIndex - 1)}
                  >
                    <ChevronLeft size={14} />
                  </button>
                  {notesPath && (
                    <RevisionButton
                      compact
                      meta={{
                        section: 'notes',
                        slug: `${notesPath}:${active.id}`,
                        title: active.title,
                        difficulty: '',
                        topic: subject,
                        basePath: `/subjects/${notesPath}`,
                      }}
                    />
                  )}
                  <button
                    type="button"
                    className={`${barButton} ${progress.completed.has(active.id) ? 'text-[var(--green)]' : ''}`}
                    aria-pressed={progress.completed.has(active.id)}
                    onClick={() => progress.toggleComplete(active.id)}
                  >
                    <Check size={14} /> {progress.completed.has(active.id) ? 'Completed' : 'Mark Complete'}
                  </button>
                  <button
                    type="button"
                    className={barButton}
                    title="Next lecture (→)"
                    aria-label="Next lecture (→)"
                    disabled={safeIndex >= total - 1}
                    onClick={() => select(safeIndex + 1)}
                  >
                    <ChevronRight size={14} />
                  </button>
                </div>
              )}
            </section>
            <section
              aria-label="Notes"
              aria-hidden={!notesVisible}
              className="flex min-h-0 min-w-0 flex-col border-l border-[var(--line)]"
              style={notesStyle}
            >
              {theater && drawerOpen && (
                <div className="flex justify-end border-b border-[var(--line)] p-2">
                  <button
                    type="button"
                    className={barButton}
                    aria-label="Close notes"
                    onClick={() => setDrawerOpen(false)}
                  >
                    <X size={14} /> Close notes
                  </button>
                </div>
              )}
              <div className="min-h-0 flex-1">
                {problemOpen && active?.problemUrl ? (
                  <LeetCodePanel
                    key={active.id}
                    id={active.id}
                    title={active.title}
                    problemUrl={active.problemUrl}
                    hidden={!notesVisible}
                    onClose={() => setProblemFor(null)}
                    isMaximized={readingMode}
                    onToggleMaximize={isDesktop ? () => setReading((r) => !r) : undefined}
                  />
                ) : (
                  <LectureNotesPanel
                    notesUrl={active && notesPath ? notesUrlFor(`${notesPath}/${active.notes}`) : null}
                    notesPath={notesPath}
                    active={active}
                    subject={subject}
                    activeId={active?.id ?? null}
                    isMaximized={readingMode}
                    onToggleMaximize={isDesktop ? () => setReading((r) => !r) : undefined}
                  />
                )}
              </div>
            </section>
          </div>
        </div>
        {theater && !drawerOpen && (
          <button
            type="button"
            title="Open notes"
            className="fixed bottom-6 right-6 z-40 inline-flex items-center gap-2 rounded-full bg-[var(--blue-fill)] px-4 py-2 text-sm font-semibold text-white shadow-lg"
            onClick={() => setDrawerOpen(true)}
          >
            <NotebookText size={16} /> Notes
          </button>
        )}
        {theater && drawerOpen && (
          <div aria-hidden className="fixed inset-0 z-40 bg-black/30" onClick={() => setDrawerOpen(false)} />
        )}
      </div>
    </PageShell>
  )
}
