// What other features may use of the study library: the question model built from stored rows.
export { normalizeQuestionMeta, parseFrontmatter, parseMetaValue, parseQuestionSections, testCasesOf } from '@/content'
export type {
  McqBlock,
  Meta,
  MetaValue,
  NumericAnswer,
  QuestionMeta,
  QuestionSections,
  TestCase,
  TestsBlock,
} from '@/content'
export { DEFAULT_LANGUAGES, questionLanguages, toListItem, toQuestion } from '@/content'
export { SEARCH_QUERY_UNREADABLE, searchErrorText, searchHitTitle, type SearchHitFields } from '@/content'
export type { Question, QuestionListItem } from '@/content'
export { bankFavoritesKey, useBankProgress, userProgressKey, useUserProgress } from '@/content'
export type { BankProgress, SubjectDetail, UserProgress, UserProgressRecord } from '@/content'
export { SITE_BASE } from '@/content'
export { SplitPane, type SplitPaneProps } from '@/core/components/SplitPane'
export { formatElapsed, QuestionTimer, timerKey, useQuestionTimer } from '@/content'
export { BankList, companyColor } from './banks'
export { ContentDownloadButton, StatsPanel } from '@/content'
export { bankTitle, difficultyColor } from '@/content'
export { MarkdownView } from '@/content'
export type { StatsPanelProps } from '@/content'
export * from '@/content/assistant'
export {
  ALL_SUBJECTS,
  FEATURED_SUBJECTS,
  LEETCODE_LISTS,
  SUBJECT_GROUPS,
  SUBJECTS,
  type SubjectEntry,
  type SubjectGroup,
  type SubjectGroupId,
} from '@/content'
export * from '@/content/markdown'
export { loadPlaylist, PLAYLIST_IDS, type Lecture } from '@/content'
