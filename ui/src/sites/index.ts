// What other features may use of the outside sites: the Codeforces handle and profile look-ups, and
// the separate windows and system browser.
export { openExternalWindow, openInBrowser, windowLabel } from './appWindows'
export {
  CODEFORCES_HOST,
  CODEFORCES_SITE,
  CodeforcesError,
  codeforcesProfileUrl,
  getCodeforcesProfile,
  handleFromInput,
  rankColor,
} from './codeforces'
export type { CodeforcesErrorCode, CodeforcesProfile, CodeforcesRatingChange } from './codeforces'
export { CP_TESTS, useCpProgress } from './useCpProgress'
export type { CpContest, CpProblem, CpProgress, CpProgressRecord, CpTest } from './useCpProgress'
