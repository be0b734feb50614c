// The modal that offers a found release and then downloads, verifies and installs it with live
// progress. Closing it stores nothing, so a postponed release is offered again by a later check.

import { useState } from 'react'
import { Clock, Download, LoaderCircle, PartyPopper, X } from 'lucide-react'
import { checkForUpdate, downloadAndInstall, skipUpdateVersion, type UpdateInfo, type UpdateProgress } from './client'
import { formatBytes, formatSeconds, releaseDateText } from './format'
import { Modal } from '@/core/components/Modal'
import { ReleaseNotes } from './ReleaseNotes'
import { updateFailure, type UpdateFailure } from './failure'
import { FailureDetails } from '@/core/components/FailureDetails'

export type DialogState = 'prompt' | 'downloading' | 'installing' | 'error'
type Downloading = Extract<UpdateProgress, { phase: 'downloading' }>

export const NO_LONGER_AVAILABLE = 'This update is no longer available.'

const TITLES: Record<DialogState, string> = {
  prompt: 'Update available',
  downloading: 'Downloading update…',
  installing: 'Installing update…',
  error: 'Update available',
}

export interface UpdateDialogProps {
  info: UpdateInfo
  onClose: () => void
}

export default function UpdateDialog({ info, onClose }: UpdateDialogProps) {
  const [state, setState] = useState<DialogState>('prompt')
  const [progress, setProgress] = useState<Downloading | null>(null)
  const [error, setError] = useState<UpdateFailure | null>(null)

  const start = async () => {
    setState('downloading')
    setProgress(null)
    setError(null)
    try {
      // The install command installs what the latest check found, so check again right before it.
      const fresh = await checkForUpdate({ force: true })
      if (!fresh) throw NO_LONGER_AVAILABLE
      await downloadAndInstall((p) => {
        if (p.phase === 'installing') setState('installing')
        else setProgress(p)
      })
      setState('installing')
    } catch (e) {
      setError(updateFailure(e))
      setState('error')
    }
  }

  const skip = () => {
    skipUpdateVersion(info.version)
    onClose()
  }

  const busy = state === 'downloading' || state === 'installing'
  const released = releaseDateText(info.pub_date)

  return (
    <Modal label="Application update" maxHeight="40rem">
      <div className="flex items-start gap-3 border-b px-5 py-4" style={{ borderColor: 'var(--line)' }}>
        <span
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl"
          style={{ background: 'color-mix(in srgb, var(--blue) 14%, transparent)', color: 'var(--blue)' }}
        >
          {busy ? (
            <LoaderCircle size={20} className="animate-spin" data-testid="update-spinner" />
          ) : (
            <PartyPopper size={20} />
          )}
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold">{TITLES[state]}</h2>
          <div className="mt-0.5 text-xs" style={{ color: 'var(--text-soft)' }}>
            Quarn {info.version}
            {released && ` · released ${released}`}
          </div>
        </div>
        {!busy && (
          <button
            type="button"
            className="modal-close-btn"
            title="Close (remind me later)"
            aria-label="Close"
            onClick={onClose}
          >
            <X size={16} />
          </button>
        )}
      </div>

      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
        {state === 'prompt' && <PromptBody info={info} />}
        {busy && <ProgressBody installing={state === 'installing'} progress={progress} />}
        {state === 'error' && (
          <div
            className="rounded-xl border p-4 text-sm"
            style={{
              borderColor: 'color-mix(in srgb, #D14343 40%, transparent)',
              background: 'color-mix(in srgb, #D14343 8%, transparent)',
            }}
          >
            <div className="font-semibold" style={{ color: 'var(--red)' }}>
              The update couldn't be completed.
            </div>
            <div className="mt-1" style={{ color: 'var(--ink)' }}>
              {error?.message}
            </div>
            <div className="mt-2" style={{ color: 'var(--text-soft)' }}>
              Your current version is untouched — nothing was changed.
            </div>
            <FailureDetails details={error?.details ?? null} />
          </div>
        )}
      </div>

      {state === 'prompt' && (
        <div className="flex items-center gap-2 border-t px-5 py-3" style={{ borderColor: 'var(--line)' }}>
          <button type="button" className="btn-primary" onClick={() => void start()}>
            <Download size={15} /> Update Now
          </button>
          <button type="button" className="btn-secondary" onClick={onClose}>
            <Clock size={15} /> Remind Me Later
          </button>
          <button
            type="button"
            className="btn-link ml-auto"
            title={`Don't notify me about ${info.version} again`}
            onClick={skip}
          >
            Skip This Version
          </button>
        </div>
      )}
      {state === 'error' && (
        <div className="flex items-center gap-2 border-t px-5 py-3" style={{ borderColor: 'var(--line)' }}>
          <button type="button" className="btn-primary" onClick={() => void start()}>
            Try Again
          </button>
          <button type="button" className="btn-secondary" onClick={onClose}>
            Later
          </button>
        </div>
      )}
    </Modal>
  )
}

function PromptBody({ info }: { info: UpdateInfo }) {
  return (
    <>
      <div className="flex items-center gap-3">
        <VersionBox label="Installed" version={info.current_version} />
        <span aria-hidden="true" style={{ color: 'var(--text-soft)' }}>
          →
        </span>
        <VersionBox label="New" version={info.version} accent />
      </div>
      <h3
        className="text-xs font-semibold tracking-wide uppercase"
        style={{ margin: '20px 0 8px', color: 'var(--text-soft)' }}
      >
        What's new
      </h3>
      <ReleaseNotes notes={info.notes} />
      <div className="mt-4 text-xs" style={{ color: 'var(--text-soft)' }}>
        Your data, notes, highlights and settings are kept — the update only replaces the app itself.
      </div>
    </>
  )
}

function VersionBox({ label, version, accent = false }: { label: string; version: string; accent?: boolean }) {
  const colour = accent ? 'var(--blue)' : 'var(--line)'
  return (
    <div
      className="flex-1 rounded-xl border px-3 py-2"
      style={{
        borderColor: colour,
        background: accent ? 'color-mix(in srgb, var(--blue) 8%, transparent)' : 'var(--surface-2)',
      }}
    >
      <div className="text-[11px] font-medium tracking-wide uppercase" style={{ color: 'var(--text-soft)' }}>
        {label}
      </div>
      <div className="font-mono text-sm font-semibold" style={{ color: accent ? 'var(--blue)' : 'var(--ink)' }}>
        v{version}
      </div>
    </div>
  )
}

function ProgressBody({ installing, progress }: { installing: boolean; progress: Downloading | null }) {
  const percent = installing ? 100 : (progress?.percent ?? null)
  const known = percent !== null
  const rate = progress && progress.bps > 0 ? `${formatBytes(progress.bps)}/s` : ''
  const eta = progress && progress.etaS !== null ? `${formatSeconds(progress.etaS)} left` : ''
  return (
    <>
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={known ? Math.round(percent) : undefined}
        className="update-progress"
      >
        {known ? (
          <div className="update-progress__fill" style={{ width: `${percent}%` }} />
        ) : (
          <div className="update-progress__fill update-progress__fill--sliding" />
        )}
      </div>
      {installing ? (
        <div className="mt-2 text-xs" style={{ color: 'var(--text-soft)' }}>
          Verifying and launching the installer…
        </div>
      ) : (
        <div className="mt-2 flex justify-between gap-3 font-mono text-xs" style={{ color: 'var(--text-soft)' }}>
          <span data-testid="update-amount">
            {known ? `${percent.toFixed(0)}%` : '…'}
            {progress && ` · ${formatBytes(progress.downloaded)}`}
            {progress && progress.total !== null && ` / ${formatBytes(progress.total)}`}
          </span>
          <span data-testid="update-rate">
            {rate}
            {rate && eta && ' · '}
            {eta}
          </span>
        </div>
      )}
      <div className="mt-4 text-sm" style={{ color: 'var(--text-soft)' }}>
        {installing
          ? 'Quarn will close and reopen on the new version automatically. All your local data stays intact.'
          : "The download is verified against Quarn's signing key before anything is installed."}
      </div>
    </>
  )
}
