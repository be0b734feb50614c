// "/subjects": every subject and problem playlist with the user's completion, grouped.

import { useLayoutEffect, useRef, type RefObject } from 'react'
import { Link } from 'react-router'
import { useFrameParts } from '@/core/frameParts'
import { ALL_SUBJECTS, SUBJECT_GROUPS, useUserProgress, type SubjectEntry } from '@/content'

export const SUBJECTS_SCROLL_KEY = 'quarn:subjects-page-scroll'

function asNumber(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

/** The stored percentage: older records keep it under the card name, so the larger of the two wins. */
export function subjectPercentage(entry: SubjectEntry, subjects: Record<string, unknown>): number {
  return Math.max(asNumber(subjects[entry.progressKey || entry.name]), asNumber(subjects[entry.name]))
}

function useScrollMemory(anchor: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const scroller = anchor.current?.closest('.overflow-y-auto')
    if (!scroller) return
    try {
      const stored = Number(window.sessionStorage.getItem(SUBJECTS_SCROLL_KEY))
      if (Number.isFinite(stored) && stored > 0) scroller.scrollTop = stored
    } catch {
      // per-window storage unavailable: the page opens at the top
    }
    const onScroll = () => {
      try {
        window.sessionStorage.setItem(SUBJECTS_SCROLL_KEY, String(scroller.scrollTop))
      } catch {
        // not remembered
      }
    }
    scroller.addEventListener('scroll', onScroll, { passive: true })
    return () => scroller.removeEventListener('scroll', onScroll)
  }, [anchor])
}

function SubjectCard({ entry, pct }: { entry: SubjectEntry; pct: number }) {
  const Icon = entry.icon
  return (
    <Link
      to={entry.path}
      aria-label={`${entry.name} — ${pct}% complete`}
      className="flex flex-col gap-3 rounded-2xl border border-[var(--line)] bg-[var(--surface)] p-5 transition hover:border-[var(--blue)]"
    >
      <div className="flex items-center gap-3">
        <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-[color-mix(in_srgb,var(--blue)_12%,transparent)] text-[var(--blue)]">
          <Icon size={20} />
        </span>
        <div className="min-w-0">
          <p className="truncate font-semibold text-[var(--text-h)]">{entry.name}</p>
          <p className="text-xs text-[var(--text-soft)]">
            {entry.total} {entry.total === 1 ? 'video' : 'videos'}
          </p>
        </div>
      </div>
      <div>
        <div className="flex justify-between text-xs text-[var(--text-soft)]">
          <span>Progress</span>
          <span>{pct}%</span>
        </div>
        <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-[var(--line)]">
          <div className="h-full bg-[var(--blue)]" style={{ width: `${pct}%` }} />
        </div>
      </div>
      <span className="text-sm font-medium text-[var(--blue)]">Continue</span>
    </Link>
  )
}

export default function SubjectsPage() {
  const { PageShell } = useFrameParts()
  const { progress } = useUserProgress()
  const anchor = useRef<HTMLDivElement>(null)
  useScrollMemory(anchor)
  return (
    <PageShell title="Learning" subtitle={`${ALL_SUBJECTS.length} subjects`} stackTitle maxWidth="max-w-[1400px]">
      <div ref={anchor} className="flex flex-col gap-8">
        {SUBJECT_GROUPS.map((group) => {
          const entries = ALL_SUBJECTS.filter((s) => s.group === group.id)
          if (entries.length === 0) return null
          return (
            <section key={group.id} aria-labelledby={`subjects-${group.id}`}>
              <h2 id={`subjects-${group.id}`} className="mb-3 text-sm font-semibold uppercase text-[var(--text-soft)]">
                {group.label}
              </h2>
              <div className="grid gap-4" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(240px, 1fr))' }}>
                {entries.map((entry) => (
                  <SubjectCard key={entry.id} entry={entry} pct={subjectPercentage(entry, progress.subjects)} />
                ))}
              </div>
            </section>
          )
        })}
      </div>
    </PageShell>
  )
}
