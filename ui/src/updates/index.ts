// What other features may use of the updates: the update preferences, checks and the hand-over of a
// found release to the update dialog, the release notes and their texts. The checker that hosts the
// dialog is mounted by app/.
export {
  checkForUpdate,
  DEFAULT_UPDATER_SETTINGS,
  getAppVersion,
  loadUpdaterSettings,
  notifyUpdateAvailable,
  saveUpdaterSettings,
  UPDATES_KEY,
  updaterLatestNotes,
} from './client'
export type { LatestNotes, UpdateInfo, UpdaterSettings } from './client'
export { errorText, releaseDateText } from './format'
export { ReleaseNotes } from './ReleaseNotes'
export { updateFailure, type UpdateFailure } from './failure'
