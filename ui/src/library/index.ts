// What other features may use of the study library: the question model built from stored rows.
export {
  normalizeQuestionMeta,
  parseFrontmatter,
  parseMetaValue,
  parseQuestionSections,
  testCasesOf,
} from './frontmatter'
export type {
  McqBlock,
  Meta,
  MetaValue,
  NumericAnswer,
  QuestionMeta,
  QuestionSections,
  TestCase,
  TestsBlock,
} from './frontmatter'
export { DEFAULT_LANGUAGES, questionLanguages, toListItem, toQuestion } from './content'
export { SEARCH_QUERY_UNREADABLE, searchErrorText, searchHitTitle, type SearchHitFields } from './searchHit'
export type { Question, QuestionListItem } from './content'
export { bankFavoritesKey, useBankProgress, userProgressKey, useUserProgress } from './progress'
export type { BankProgress, SubjectDetail, UserProgress, UserProgressRecord } from './progress'
export { SITE_BASE } from './site'
export { SplitPane, type SplitPaneProps } from './SplitPane'
export { formatElapsed, QuestionTimer, timerKey, useQuestionTimer } from './QuestionTimer'
export { BankList, companyColor, ContentDownloadButton, StatsPanel } from './banks'
export { bankTitle, difficultyColor } from './banks'
export { MarkdownView } from './markdown'
export type { StatsPanelProps } from './banks'
export * from './assistant'
export {
  ALL_SUBJECTS,
  FEATURED_SUBJECTS,
  LEETCODE_LISTS,
  SUBJECT_GROUPS,
  SUBJECTS,
  type SubjectEntry,
  type SubjectGroup,
  type SubjectGroupId,
} from './subjects'
export * from './markdown'
export { loadPlaylist, PLAYLIST_IDS, type Lecture } from './playlists'
