// The signed-in user's home: every track blended into one figure, this week's solving, the subjects
// in progress and, on wide windows, the side rail. It reads other features' stores and stores
// nothing itself except a subject percentage the user types in.

import { useEffect, useMemo, useState } from 'react'
import { Building2, CodeXml, Menu, RotateCcw, SquareCode, Target } from 'lucide-react'
import { useAuth } from '@/account'
import { invoke } from '@/core/ipc'
import { useFrameParts } from '@/core/frameParts'
import { useIsDesktop, useIsTablet } from '@/core/mediaQuery'
import { useSidebar } from '@/core/SidebarContext'
import { ThemeToggle } from '@/core/ThemeToggle'
import { FEATURED_SUBJECTS, SUBJECTS, useUserProgress } from '@/content'
import { GlobalSearch, NotificationBell, relativeDayLabel, upcomingEvents, useEvents, useRevisions } from '@/planner'
import type { ToolchainStatus } from '@/runner'
import { useCpProgress } from '@/sites'
import {
  activeSubjects,
  greetingName,
  greetingTitle,
  overallPreparation,
  ratio,
  revisionSubLine,
  sectionOf,
  solveStreak,
  weekActivity,
} from './figures'
import { useDashboardData } from './loadDashboardData'
import { ProgressRing, StatCard, TypingTitle } from './parts'
import { DashboardRail } from './rail'
import { SubjectCards } from './SubjectCards'
import { WeeklyProgress } from './WeeklyProgress'

const ROOT_STYLES = `
.quarn-root { font-variant-numeric: tabular-nums; font-feature-settings: "tnum"; }
.quarn-root, .quarn-root * { text-align: left; }
.quarn-root ::-webkit-scrollbar { width: 6px; height: 6px; }
.quarn-root ::-webkit-scrollbar-thumb { background: rgba(120,120,130,0.25); border-radius: 8px; }
@keyframes quarn-caret { 0%, 49% { opacity: 1; } 50%, 100% { opacity: 0; } }
`

function Breakdown({ rings }: { rings: { label: string; value: number; color: string }[] }) {
  return (
    <section className="rounded-2xl border p-5" style={{ background: 'var(--bg)', borderColor: 'var(--line)' }}>
      <h2 className="mb-4 text-base font-semibold" style={{ color: 'var(--ink)' }}>
        Preparation Breakdown
      </h2>
      <div className="grid grid-cols-2 gap-4">
        {rings.map((r) => (
          <div key={r.label} className="breakdown-ring flex flex-col items-center gap-2">
            <ProgressRing value={r.value} color={r.color} />
            <span className="text-xs font-medium" style={{ color: 'var(--text-soft)', textAlign: 'center' }}>
              {r.label}
            </span>
          </div>
        ))}
      </div>
    </section>
  )
}

export default function HomePage() {
  const { user, profile } = useAuth()
  const { Sidebar, UserMenu } = useFrameParts()
  const { openMobile } = useSidebar()
  const tablet = useIsTablet()
  const desktop = useIsDesktop()
  const progress = useUserProgress()
  const cp = useCpProgress()
  const { events } = useEvents()
  const { buckets } = useRevisions()
  const { data, loading } = useDashboardData(user?.uid ?? null)
  const [toolchains, setToolchains] = useState<ToolchainStatus | null>(null)

  useEffect(() => {
    let current = true
    invoke('detect_toolchains', {}).then(
      (status) => {
        if (current) setToolchains(status)
      },
      (e: unknown) => console.warn('[dashboard] toolchain detection failed:', e),
    )
    return () => {
      current = false
    }
  }, [])

  const cardsLoading = progress.loading || loading || cp.loading
  const active = useMemo(() => activeSubjects(SUBJECTS, FEATURED_SUBJECTS, progress.progress), [progress.progress])
  const overall = overallPreparation({ active, sections: data.sections, cpSolved: cp.cpSolved, cpTotal: cp.cpTotal })
  const week = weekActivity(data.activity)
  const streak = solveStreak(data.activity)
  const dsa = sectionOf(data.sections, 'dsa')
  const upcoming = upcomingEvents(events)
  const title = greetingTitle(
    greetingName({ profileName: profile?.displayName, userName: user?.displayName, email: user?.email }),
  )

  const overallSub = cardsLoading
    ? 'Loading…'
    : week.total > 0
      ? `+${week.total} solved this week`
      : 'Blended across all tracks'
  const rings = [
    { label: 'Problems', value: ratio(dsa?.solved, dsa?.total), color: 'var(--purple)' },
    { label: 'CS Fundamentals', value: ratioOf(data.sections, 'cs'), color: 'var(--blue)' },
    { label: 'Aptitude', value: ratioOf(data.sections, 'aptitude'), color: 'var(--green)' },
    { label: 'CP Sheet', value: ratio(cp.cpSolved, cp.cpTotal), color: 'var(--orange)' },
  ]

  return (
    <div
      className="quarn-root flex h-screen font-sans"
      style={{ background: 'var(--paper)', fontFamily: 'Inter, var(--sans)' }}
    >
      <style>{ROOT_STYLES}</style>
      <Sidebar />
      <main className="min-w-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex w-full flex-col gap-6 px-5 py-5 md:px-8" style={{ maxWidth: 1300 }}>
          {/* the greeting keeps room for itself: where the row is short the tools move below it */}
          <header className="flex flex-wrap items-center gap-3">
            <div className="flex min-w-0 flex-[1_1_16rem] items-center gap-3">
              {!tablet && (
                <button type="button" className="menu-btn" aria-label="Open menu" onClick={openMobile}>
                  <Menu size={18} />
                </button>
              )}
              <TypingTitle text={title} />
            </div>
            <div className="ml-auto flex shrink-0 items-center gap-2">
              <GlobalSearch width={240} placeholder="Search topics…" />
              <ThemeToggle />
              <NotificationBell />
              <UserMenu />
            </div>
          </header>

          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 xl:grid-cols-5">
            <StatCard
              icon={Target}
              label="Overall Preparation"
              value={cardsLoading ? '—' : `${overall}%`}
              sub={overallSub}
              accent="var(--blue)"
              to="/"
            />
            <StatCard
              icon={CodeXml}
              label="CP Progress"
              value={cardsLoading ? '—' : `${cp.cpSolved}/${cp.cpTotal}`}
              sub="Codeforces sheet"
              accent="var(--purple)"
              to="/cp"
            />
            <StatCard
              icon={SquareCode}
              label="Problems Solved"
              value={cardsLoading ? '—' : `${dsa?.solved ?? 0}/${dsa?.total ?? 0}`}
              sub="DSA, judged locally"
              accent="var(--purple)"
              to="/section/dsa"
            />
            <StatCard
              icon={Building2}
              label="Upcoming Events"
              value={upcoming.length}
              sub={
                upcoming.length > 0
                  ? `next ${relativeDayLabel(upcoming[0].dateTime).toLowerCase()}`
                  : 'nothing scheduled'
              }
              accent="var(--green)"
              to="/calendar"
            />
            <StatCard
              icon={RotateCcw}
              label="Revision Due"
              value={buckets.dueToday + buckets.overdue}
              sub={revisionSubLine(buckets)}
              accent="var(--orange)"
              to="/revision"
            />
          </div>

          <div className="grid grid-cols-1 gap-4 xl:grid-cols-3">
            <WeeklyProgress week={week} streak={streak} />
            <Breakdown rings={rings} />
          </div>

          <SubjectCards active={active} onSave={progress.updateSubjectProgress} />
        </div>
      </main>
      {desktop && (
        <aside
          className="shrink-0 overflow-y-auto border-l p-5"
          style={{ width: 320, borderColor: 'var(--line)', background: 'var(--paper)' }}
        >
          <DashboardRail toolchains={toolchains} attempts={data.oaAttempts} />
        </aside>
      )}
    </div>
  )
}

function ratioOf(sections: Parameters<typeof sectionOf>[0], name: string): number {
  const s = sectionOf(sections, name)
  return ratio(s?.solved, s?.total)
}
