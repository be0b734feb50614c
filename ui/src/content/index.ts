// What other features may use of the content: the question model built from stored rows, the
// Markdown pipeline, the subject catalogue and its playlists, progress, the question navigation and
// the assistant's panels.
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
export { formatElapsed, QuestionTimer, timerKey, useQuestionTimer } from './QuestionTimer'
export { bankTitle, DIFFICULTIES, difficultyColor } from './banks/sections'
export { StatsPanel, type LevelCount, type StatsPanelProps } from './banks/StatsPanel'
export { ContentDownloadButton } from './banks/ContentDownloadButton'
export { filterJumpList, JumpDrawer } from './navigation/JumpDrawer'
export { IconButton, QuestionNav } from './navigation/QuestionNav'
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
