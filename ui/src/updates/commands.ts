// The update commands. `updater_check` remembers the release it found for the download that may
// follow; `updater_download_and_install` emits "updater://progress" {downloaded, total} per chunk,
// then "updater://downloaded", and restarts the application after a successful install instead of
// answering.

import type { NoArgs } from '@/core/ipc'
import type { LatestNotes, UpdateInfo } from './client'

declare module '@/core/ipc' {
  interface Commands {
    updater_check: { args: { channel: string }; result: UpdateInfo | null }
    updater_download_and_install: { args: NoArgs; result: null }
    updater_latest_notes: { args: { channel: string }; result: LatestNotes }
  }
}
