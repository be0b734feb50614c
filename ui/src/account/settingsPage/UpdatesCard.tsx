// "Updates & About": the update preferences, the running version, a forced check that opens the
// update dialog, and the changelog of the chosen channel.

import { useEffect, useState, type ReactNode } from 'react'
import { LoaderCircle, RefreshCw, Rocket } from 'lucide-react'
import { buildTime } from '@/core/settings'
import {
  checkForUpdate,
  getAppVersion,
  loadUpdaterSettings,
  notifyUpdateAvailable,
  saveUpdaterSettings,
  updateFailure,
  type UpdaterSettings,
} from '@/updates'
import { ChangelogDialog } from './ChangelogDialog'
import { StatusLine, type Status } from './StatusLine'
import { SwitchRow } from './Switch'

export const INTERVAL_CHOICES: [number, string][] = [
  [6, '6 hours'],
  [12, '12 hours'],
  [24, '24 hours'],
  [72, '3 days'],
  [168, '7 days'],
]

export const CHANNEL_CHOICES: [string, string][] = [
  ['stable', 'Stable — released versions only'],
  ['beta', 'Beta — also get pre-release builds'],
]

export function buildDateText(iso: string, locale?: string): string {
  const when = new Date(iso)
  if (!iso || Number.isNaN(when.getTime())) return '—'
  return when.toLocaleDateString(locale, { year: 'numeric', month: 'short', day: 'numeric' })
}

export function lastCheckedText(at: number | null, locale?: string): string {
  if (at == null) return 'never'
  return new Date(at).toLocaleString(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })
}

export function UpdatesCard() {
  const [prefs, setPrefs] = useState<UpdaterSettings>(loadUpdaterSettings)
  const [version, setVersion] = useState('')
  const [checking, setChecking] = useState(false)
  const [status, setStatus] = useState<Status | null>(null)
  const [changelogOpen, setChangelogOpen] = useState(false)

  useEffect(() => {
    let alive = true
    getAppVersion().then(
      (v) => alive && setVersion(v),
      () => undefined,
    )
    return () => {
      alive = false
    }
  }, [])

  const change = (patch: Partial<UpdaterSettings>) => {
    setPrefs(saveUpdaterSettings(patch))
    setStatus(null)
  }

  const checkNow = async () => {
    setChecking(true)
    setStatus(null)
    try {
      const info = await checkForUpdate({ force: true })
      setPrefs(loadUpdaterSettings())
      if (info) notifyUpdateAvailable(info)
      else setStatus({ type: 'ok', text: `You're on the latest version (v${version}).` })
    } catch (e) {
      const failure = updateFailure(e)
      setStatus({ type: 'err', text: failure.message, details: failure.details })
    } finally {
      setChecking(false)
    }
  }

  return (
    <section className="settings-card flex flex-col gap-4 p-5">
      <div className="flex items-center gap-2.5">
        <span
          className="flex h-8 w-8 items-center justify-center rounded-lg"
          style={{ background: 'color-mix(in srgb, var(--blue) 14%, transparent)', color: 'var(--blue)' }}
        >
          <Rocket size={16} />
        </span>
        <h2 className="text-sm font-semibold">Updates &amp; About</h2>
      </div>

      <div className="grid grid-cols-3 gap-2">
        <Tile label="Version">{version ? `v${version}` : '…'}</Tile>
        <Tile label="Channel">{prefs.channel === 'beta' ? 'Beta' : 'Stable'}</Tile>
        <Tile label="Build date">{buildDateText(buildTime)}</Tile>
      </div>

      <div className="flex flex-col">
        <SwitchRow
          label="Automatically check for updates"
          hint="Checks quietly in the background. You always choose when to install."
          checked={prefs.autoCheck}
          onChange={(autoCheck) => change({ autoCheck })}
        />
        <SwitchRow
          label="Check on startup"
          hint="One check shortly after the app opens."
          checked={prefs.checkOnStartup}
          onChange={(checkOnStartup) => change({ checkOnStartup })}
        />
      </div>

      <Choice label="Check every" id="updates-interval">
        <select
          id="updates-interval"
          className="settings-input"
          value={String(prefs.intervalHours)}
          disabled={!prefs.autoCheck}
          onChange={(e) => change({ intervalHours: Number(e.target.value) })}
        >
          {INTERVAL_CHOICES.map(([hours, text]) => (
            <option key={hours} value={String(hours)}>
              {text}
            </option>
          ))}
        </select>
      </Choice>
      <Choice label="Update channel" id="updates-channel">
        <select
          id="updates-channel"
          className="settings-input"
          value={prefs.channel}
          onChange={(e) => change({ channel: e.target.value })}
        >
          {CHANNEL_CHOICES.map(([value, text]) => (
            <option key={value} value={value}>
              {text}
            </option>
          ))}
        </select>
      </Choice>

      <StatusLine status={status} />

      <div className="flex flex-wrap items-center gap-2">
        <button type="button" className="btn-primary" disabled={checking} onClick={() => void checkNow()}>
          {checking ? <LoaderCircle size={15} className="animate-spin" /> : <RefreshCw size={15} />}
          Check for Updates
        </button>
        <button type="button" className="btn-secondary" onClick={() => setChangelogOpen(true)}>
          View Changelog
        </button>
        <span className="ml-auto text-xs" style={{ color: 'var(--text-soft)' }}>
          Last checked: {lastCheckedText(prefs.lastCheckAt)}
        </span>
      </div>

      {changelogOpen && <ChangelogDialog channel={prefs.channel} onClose={() => setChangelogOpen(false)} />}
    </section>
  )
}

function Tile({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div
      className="min-w-0 rounded-xl border px-3 py-2"
      style={{ borderColor: 'var(--line)', background: 'var(--surface-2)' }}
    >
      <div className="text-[11px] font-medium tracking-wide uppercase" style={{ color: 'var(--text-soft)' }}>
        {label}
      </div>
      <div className="text-[13px] leading-snug font-semibold break-words" style={{ color: 'var(--ink)' }}>
        {children}
      </div>
    </div>
  )
}

function Choice({ label, id, children }: { label: string; id: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={id} className="text-xs font-semibold" style={{ color: 'var(--ink)' }}>
        {label}
      </label>
      {children}
    </div>
  )
}
