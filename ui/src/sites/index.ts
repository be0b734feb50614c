// What other features may use of the outside sites: the Codeforces handle and profile look-ups, and
// the separate windows and system browser.
export { leetcodeLoginStatus, openExternalWindow, openInBrowser, windowLabel } from './appWindows'
export type { LeetCodeLoginStatus } from './appWindows'
export { leetCodeSlugFromUrl, leetcodeRecentAc, verifyLeetCodeAccepted } from './leetcode'
export type { LeetCodeSubmission, LeetCodeVerdict } from './leetcode'
export {
  CODEFORCES_HOST,
  CODEFORCES_SITE,
  CodeforcesError,
  acceptedSet,
  acceptedSince,
  findAcceptedSubmission,
  parseProblemUrl,
  problemKey,
  codeforcesProfileUrl,
  getCodeforcesProfile,
  handleFromInput,
  rankColor,
} from './codeforces'
export type { CodeforcesErrorCode, CodeforcesProfile, CodeforcesRatingChange } from './codeforces'
export {
  CP_TESTS,
  contestKey,
  effectiveLimitMins,
  getCpContest,
  getCpTest,
  MAX_LIMIT_MINS,
  useCpProgress,
} from './useCpProgress'
export type { CpContest, CpProblem, CpProgress, CpProgressRecord, CpTest } from './useCpProgress'
export { isMuted, playAlarm, playBeep, setMuted } from './alertSound'
