import { Link } from 'react-router'
import { ArrowRight, Check, Wrench, X } from 'lucide-react'
import { scoreStoredAttempt } from '@/assessments'
import { ContentDownloadButton } from '@/content'
import type { ToolchainStatus } from '@/runner'
import type { OaAttempt } from '../loadDashboardData'
import { CodeforcesCard } from './CodeforcesCard'
import { HighPriorityList } from './HighPriorityList'
import { MiniCalendar } from './MiniCalendar'
import { RailBox } from './RailBox'
import { UpcomingEvents } from './UpcomingEvents'
import { attemptRows, toolchainLabel, type ScoreAttempt } from './railFigures'

export interface DashboardRailProps {
  toolchains: ToolchainStatus | null
  attempts: readonly OaAttempt[]
  /** Scores a finished attempt; the assessment engine's scorer unless another is handed in. */
  scoreAttempt?: ScoreAttempt
}

function ToolchainsBox({ status }: { status: ToolchainStatus | null }) {
  return (
    <RailBox
      title="Toolchains"
      action={
        <Link
          to="/toolchains"
          className="inline-flex items-center gap-1 text-xs font-semibold"
          style={{ color: 'var(--blue)' }}
        >
          <Wrench size={12} aria-hidden />
          Manage
        </Link>
      }
    >
      {status ? (
        <ul className="grid grid-cols-2 gap-x-3 gap-y-1.5">
          {Object.entries(status).map(([key, info]) => (
            <li key={key} className="toolchain-row flex items-center gap-1.5 text-xs" style={{ color: 'var(--ink)' }}>
              {info?.available ? (
                <Check size={13} aria-label="available" style={{ color: 'var(--green)' }} />
              ) : (
                <X size={13} aria-label="missing" style={{ color: 'var(--red)' }} />
              )}
              {toolchainLabel(key)}
            </li>
          ))}
        </ul>
      ) : (
        <p className="text-xs" style={{ color: 'var(--text-soft)' }}>
          Checking…
        </p>
      )}
    </RailBox>
  )
}

function AttemptsBox({ attempts, scoreAttempt }: { attempts: readonly OaAttempt[]; scoreAttempt?: ScoreAttempt }) {
  const rows = attemptRows(attempts, scoreAttempt)
  return (
    <RailBox
      title="Recent OA Attempts"
      action={
        <Link
          to="/oa/new"
          className="inline-flex items-center gap-1 text-xs font-semibold"
          style={{ color: 'var(--blue)' }}
        >
          New
          <ArrowRight size={12} aria-hidden />
        </Link>
      }
    >
      {rows.length === 0 ? (
        <p className="text-xs" style={{ color: 'var(--text-soft)' }}>
          No attempts yet.
        </p>
      ) : (
        <ul>
          {rows.map((row) => (
            <li key={row.id}>
              <Link
                to={row.to}
                className="hp-row flex items-center justify-between gap-2 rounded-lg px-1 py-1.5 text-sm"
              >
                <span className="truncate" style={{ color: 'var(--ink)' }}>
                  {row.title}
                </span>
                <span className="shrink-0 font-mono text-[11px]" style={{ color: 'var(--text-soft)' }}>
                  {row.right}
                </span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </RailBox>
  )
}

export function DashboardRail({ toolchains, attempts, scoreAttempt = scoreStoredAttempt }: DashboardRailProps) {
  return (
    <div className="dashboard-rail flex flex-col gap-5">
      <MiniCalendar />
      <UpcomingEvents />
      <HighPriorityList />
      <CodeforcesCard />
      <RailBox title="Content">
        <p className="mb-3 text-xs" style={{ color: 'var(--text-soft)' }}>
          Problems, notes and the CP Sheet download automatically in the background. Missing something? Pull the latest
          now.
        </p>
        <ContentDownloadButton />
      </RailBox>
      <ToolchainsBox status={toolchains} />
      <AttemptsBox attempts={attempts} scoreAttempt={scoreAttempt} />
    </div>
  )
}
