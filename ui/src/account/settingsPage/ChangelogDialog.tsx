// The latest release's notes of a channel, for reading only: installing goes through the check on
// the updates card.

import { useEffect, useState } from 'react'
import { LoaderCircle, Sparkles, X } from 'lucide-react'
import { FailureDetails } from '@/core/components/FailureDetails'
import { Modal } from '@/core/components/Modal'
import { useShortcuts } from '@/core/shortcuts'
import {
  releaseDateText,
  ReleaseNotes,
  updateFailure,
  updaterLatestNotes,
  type LatestNotes,
  type UpdateFailure,
} from '@/updates'

type Answer = { state: 'failed'; error: UpdateFailure } | { state: 'ready'; notes: LatestNotes }
type Loaded = { state: 'loading' } | Answer

export interface ChangelogDialogProps {
  channel: string
  onClose: () => void
}

export function ChangelogDialog({ channel, onClose }: ChangelogDialogProps) {
  // Each answer is kept with the channel it is for: until the shown channel's answer is in, the
  // dialog is loading.
  const [answer, setAnswer] = useState<(Answer & { channel: string }) | null>(null)
  const loaded: Loaded = answer && answer.channel === channel ? answer : { state: 'loading' }

  // An answer for a channel that is no longer shown, or for a closed dialog, is dropped.
  useEffect(() => {
    let current = true
    updaterLatestNotes(channel).then(
      (notes) => current && setAnswer({ channel, state: 'ready', notes }),
      (e) => current && setAnswer({ channel, state: 'failed', error: updateFailure(e) }),
    )
    return () => {
      current = false
    }
  }, [channel])

  useShortcuts([{ keys: 'Escape', anyModifiers: true, run: () => onClose(), typing: true, preventDefault: false }])

  const release = loaded.state === 'ready' ? loaded.notes : null
  const released = releaseDateText(release?.pub_date)

  return (
    <Modal label="Changelog" maxHeight="34rem" onBackdrop={onClose}>
      <div className="flex items-start gap-3 border-b px-5 py-4" style={{ borderColor: 'var(--line)' }}>
        <span
          className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl"
          style={{ background: 'color-mix(in srgb, var(--purple) 14%, transparent)', color: 'var(--purple)' }}
        >
          <Sparkles size={20} />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold">Changelog</h2>
          <div className="mt-0.5 text-xs" style={{ color: 'var(--text-soft)' }}>
            {release ? `v${release.version}` : 'Latest release'}
            {released && ` · released ${released}`}
          </div>
        </div>
        <button type="button" className="modal-close-btn" title="Close" aria-label="Close" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
        {loaded.state === 'loading' && (
          <div className="flex items-center text-sm" style={{ color: 'var(--text-soft)' }}>
            <LoaderCircle size={16} className="animate-spin" /> Loading changelog…
          </div>
        )}
        {loaded.state === 'failed' && (
          <div
            className="rounded-xl border p-4 text-sm"
            style={{
              borderColor: 'color-mix(in srgb, #D14343 40%, transparent)',
              background: 'color-mix(in srgb, #D14343 8%, transparent)',
            }}
          >
            <div className="font-semibold" style={{ color: 'var(--red)' }}>
              Couldn't load the changelog.
            </div>
            <div className="mt-1" style={{ color: 'var(--ink)' }}>
              {loaded.error.message}
            </div>
            <FailureDetails details={loaded.error.details} />
          </div>
        )}
        {release && (
          <>
            <ReleaseNotes notes={release.notes} />
            <div className="mt-4 text-xs" style={{ color: 'var(--text-soft)' }}>
              No download needed here — use "Check for Updates" above and the app installs it for you.
            </div>
          </>
        )}
      </div>
    </Modal>
  )
}
