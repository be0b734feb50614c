import { useEffect, useRef, useState, type ReactNode } from 'react'
import { Link } from 'react-router'
import { AlertCircle, ArrowDownRight, ArrowUpRight, Clock, ExternalLink, Plus, RefreshCw, Trophy } from 'lucide-react'
import { useAuth } from '@/account'
import { rankColor } from '@/sites'
import { RatingSparkline } from './RatingSparkline'
import { avatarUrl, capitalizeWords } from './railFigures'
import { useCodeforcesProfile } from './useCodeforcesProfile'

const RED = 'var(--red)'
export const REFRESH_MARK_MS = 500

const tint = (color: string, percent: number) => `color-mix(in srgb, ${color} ${percent}%, transparent)`

function Frame({
  children,
  onRefresh,
  refreshing,
}: {
  children: ReactNode
  onRefresh?: () => void
  refreshing?: boolean
}) {
  return (
    <section
      className="cf-card rounded-2xl border p-4"
      style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}
    >
      <header className="mb-3 flex items-center justify-between">
        <h2 className="flex items-center gap-2 text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          <span
            className="flex h-6 w-6 items-center justify-center rounded-lg"
            style={{ background: tint('var(--purple)', 16), color: 'var(--purple)' }}
          >
            <Trophy size={13} aria-hidden />
          </span>
          Codeforces
        </h2>
        {onRefresh && (
          <button
            type="button"
            title="Refresh"
            aria-label="Refresh Codeforces stats"
            onClick={onRefresh}
            className="flex h-7 w-7 items-center justify-center rounded-lg"
            style={{ color: 'var(--text-soft)' }}
          >
            <RefreshCw size={13} className={refreshing ? 'motion-safe:animate-spin' : ''} />
          </button>
        )}
      </header>
      {children}
    </section>
  )
}

function Placeholder() {
  const bar = { background: 'var(--line)' }
  return (
    <div
      aria-label="Loading Codeforces stats"
      aria-busy="true"
      className="flex flex-col gap-3 motion-safe:animate-pulse"
    >
      <div className="flex items-center gap-3">
        <span className="h-11 w-11 rounded-full" style={bar} />
        <span className="flex flex-1 flex-col gap-2">
          <span className="h-3 w-2/3 rounded" style={bar} />
          <span className="h-3 w-1/3 rounded" style={bar} />
        </span>
      </div>
      <span className="h-8 w-full rounded" style={bar} />
      <div className="grid grid-cols-2 gap-2">
        <span className="h-12 rounded-xl" style={bar} />
        <span className="h-12 rounded-xl" style={bar} />
      </div>
    </div>
  )
}

function Tile({ value, caption, soft }: { value: number | null; caption: string; soft?: boolean }) {
  return (
    <div className="rounded-xl border px-3 py-2" style={{ borderColor: 'var(--line)' }}>
      <div className="font-mono text-sm font-bold" style={{ color: soft ? 'var(--text-soft)' : 'var(--ink)' }}>
        {value ?? '—'}
      </div>
      <div className="text-[10px]" style={{ color: 'var(--text-soft)' }}>
        {caption}
      </div>
    </div>
  )
}

export function CodeforcesCard() {
  const { profile } = useAuth()
  const handle = profile?.codeforcesHandle ?? ''
  const { data, loading, error, errorCode, refetch } = useCodeforcesProfile(handle)
  const [refreshing, setRefreshing] = useState(false)
  const timer = useRef(0)
  useEffect(() => () => window.clearTimeout(timer.current), [])

  if (!handle) {
    return (
      <Frame>
        <div className="flex flex-col items-center gap-3 text-center text-xs" style={{ color: 'var(--text-soft)' }}>
          <Trophy size={22} aria-hidden />
          <p>Link your Codeforces handle to track your rating and contest history here.</p>
          <Link
            to="/settings"
            className="inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-xs font-semibold text-white"
            style={{ background: 'var(--purple-fill)' }}
          >
            <Plus size={13} aria-hidden />
            Connect Codeforces
          </Link>
        </div>
      </Frame>
    )
  }

  if (loading) {
    return (
      <Frame>
        <Placeholder />
      </Frame>
    )
  }

  if (error !== null || !data) {
    const busy = errorCode === 'busy'
    return (
      <Frame>
        <div className="flex flex-col gap-3 text-xs" style={{ color: 'var(--text)' }}>
          <div className="flex items-start gap-2">
            {busy ? (
              <span
                className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg"
                style={{ background: tint('var(--orange)', 16), color: 'var(--orange)' }}
              >
                <Clock size={14} aria-hidden />
              </span>
            ) : (
              <AlertCircle size={16} aria-hidden style={{ color: RED, flexShrink: 0 }} />
            )}
            {busy ? (
              <p>
                {"Codeforces is busy right now — we'll show "}
                <strong>{handle}</strong>
                {"'s stats as soon as it's free."}
              </p>
            ) : (
              <p>
                {"Couldn't load "}
                <strong>{handle}</strong>
                {`. ${error ?? ''}`}
              </p>
            )}
          </div>
          <button
            type="button"
            onClick={refetch}
            className="inline-flex items-center gap-1.5 self-start rounded-lg border px-3 py-1.5 font-semibold"
            style={{ borderColor: 'var(--line)', color: 'var(--ink)' }}
          >
            <RefreshCw size={12} aria-hidden />
            Try again
          </button>
        </div>
      </Frame>
    )
  }

  const color = rankColor(data.rank)
  const avatar = avatarUrl(data.avatar)
  const change = data.lastChange
  const refresh = () => {
    if (refreshing) return
    setRefreshing(true)
    refetch()
    window.clearTimeout(timer.current)
    timer.current = window.setTimeout(() => setRefreshing(false), REFRESH_MARK_MS)
  }

  return (
    <Frame onRefresh={refresh} refreshing={refreshing}>
      <div className="flex flex-col gap-3">
        <div className="flex items-center gap-3">
          <span
            className="flex shrink-0 items-center justify-center overflow-hidden rounded-full"
            style={{ width: 44, height: 44, border: `2px solid ${color}` }}
          >
            {avatar ? (
              <img src={avatar} alt="" className="h-full w-full object-cover" />
            ) : (
              <Trophy size={18} aria-hidden style={{ color }} />
            )}
          </span>
          <span className="min-w-0">
            <span className="cf-handle block truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
              {data.handle}
            </span>
            <span
              className="cf-rank inline-block rounded-md px-1.5 py-0.5 text-[10px] font-semibold"
              style={{ color, background: tint(color, 14) }}
            >
              {capitalizeWords(data.rank)}
            </span>
          </span>
        </div>
        <div className="flex items-end justify-between">
          <span>
            <span className="cf-rating block font-mono text-2xl font-bold" style={{ color }}>
              {data.rating ?? '—'}
            </span>
            <span className="text-[10px]" style={{ color: 'var(--text-soft)' }}>
              current rating
            </span>
          </span>
          {change && (
            <span
              className="cf-delta inline-flex items-center gap-0.5 font-mono text-xs font-semibold"
              title={change.contestName}
              style={{ color: change.delta >= 0 ? 'var(--green)' : RED }}
            >
              {change.delta >= 0 ? <ArrowUpRight size={13} aria-hidden /> : <ArrowDownRight size={13} aria-hidden />}
              {change.delta >= 0 ? `+${change.delta}` : `${change.delta}`}
            </span>
          )}
        </div>
        <RatingSparkline history={data.history} color={color} />
        <div className="grid grid-cols-2 gap-2">
          <Tile value={data.maxRating} caption="max rating" soft />
          <Tile value={data.contestCount} caption="contests" />
        </div>
        <a
          href={data.profileUrl}
          target="_blank"
          rel="noopener noreferrer"
          className="inline-flex items-center gap-1 text-xs font-semibold"
          style={{ color: 'var(--blue)' }}
        >
          View profile
          <ExternalLink size={12} aria-hidden />
        </a>
      </div>
    </Frame>
  )
}
