// What other features may use of the outside sites: the Codeforces handle and profile look-ups, the
// embedded panels with their component, and the separate windows and system browser.
export {
  CF_EMBED,
  CF_WINDOW,
  CP_EMBED_EXT,
  CPCONTEST_EMBED,
  CPSHEET_EMBED,
  CPSHEET_WINDOW,
  EMBED_POPUP,
  LEETCODE_EMBED,
  LEETCODE_SIGNIN,
  LEETCODE_WINDOW,
  NOTE_LINK,
  PLAYLIST_LEETCODE,
  closeWebview,
  embedWebview,
  leetcodeLoginStatus,
  navigateWebview,
  openExternalWindow,
  openInBrowser,
  setWebviewTheme,
  setWebviewVisible,
  updateWebviewBounds,
  windowLabel,
} from './appWindows'
export type { EmbedOutcome, LeetCodeLoginStatus, PanelBounds, PanelLoadInfo } from './appWindows'
export { EmbeddedCfPanel, type EmbeddedCfPanelProps } from './EmbeddedCfPanel'
export { LeetCodePanel, type LeetCodePanelProps } from './LeetCodePanel'
export { DOCK_SPLITS, DockLayout, ScratchRunner, type DockLayoutProps, type ScratchRunnerProps } from './DockLayout'
export {
  CpProblemWorkspace,
  parseDock,
  parseViewerTheme,
  VIEWER_THEME_KEY,
  type CpProblemWorkspaceProps,
} from './CpProblemWorkspace'
export { AnnotatedMarkdown, type AnnotatedMarkdownProps } from './AnnotatedMarkdown'
export {
  DOCK_CHOICES,
  PanelSettingsMenu,
  THEME_CHOICES,
  type PanelDock,
  type PanelSettingsMenuProps,
  type ViewerTheme,
} from './PanelSettingsMenu'
export { leetCodeSlugFromUrl, leetcodeRecentAc, verifyLeetCodeAccepted } from './leetcode'
export type { LeetCodeSubmission, LeetCodeVerdict } from './leetcode'
export {
  CODEFORCES_HOST,
  CODEFORCES_SITE,
  CodeforcesError,
  CHECK_FAILED,
  JUDGE_BAD_HANDLE,
  JUDGE_BUSY,
  JUDGE_UNREACHABLE,
  acceptedSet,
  acceptedSince,
  findAcceptedSubmission,
  parseProblemUrl,
  problemKey,
  codeforcesProfileUrl,
  getCodeforcesProfile,
  handleFromInput,
  judgeFailure,
  rankColor,
  unknownHandleMessage,
} from './codeforces'
export type { JudgeFailure } from './codeforces'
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
export {
  acceptedSetCached,
  clearAcceptedCache,
  cpProblemUrl,
  CP_SECTION,
  fetchCpSolution,
  getCpSheetProblem,
  listCpSheet,
  normalizeDifficulty,
  verifySheetProblem,
} from './cpSheet'
export type { CpSheetItem, CpSheetProblem, SheetVerdict } from './cpSheet'
