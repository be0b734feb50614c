// What other features may use of the practice runtime: the language table, the run functions and
// drafts, the code and SQL runners, the submission store and views, and the answer graders.
export type {
  CaseResult,
  CaseSpec,
  ExecResult,
  SqlExecResult,
  ToolchainInfo,
  ToolchainLanguage,
  ToolchainStatus,
  Verdict,
} from './commands'
export {
  defaultLanguage,
  languageGroup,
  languageGroups,
  languageLabel,
  languages,
  normalizeOutput,
  pickerLanguageKeys,
  refreshLanguageAvailability,
  starterComment,
  toolchainLanguages,
  type LanguageInfo,
} from './languages'
export {
  clipOutput,
  effectiveLimits,
  limitsLabel,
  loadQuestionCases,
  MEMORY_OVERHEAD_MB,
  NO_CASES_TEXT,
  runQuestionCases,
  runSingleCase,
  TIME_MULTIPLIERS,
  type EffectiveLimits,
  type RunnableQuestion,
  type SingleRun,
} from './run'
export { useCodeDraft, type CodeDraft } from './useCodeDraft'
export { isUntouched, starterCode } from './starterCode'
export { CodeEditor, type CodeEditorProps } from './CodeEditor'
export { CodeRunner, type CodeRunnerProps, type RunnerQuestion } from './CodeRunner'
export {
  addSubmission,
  deleteSubmission,
  overallVerdict,
  patchSubmission,
  useAllSubmissions,
  useSubmissions,
  VERDICT_COLORS,
  verdictLabel,
  type Submission,
  type SubmissionCase,
  type SubmissionPhase,
  type SubmissionStatus,
  type SubmissionVerdict,
} from './submissions/store'
export { memoryText } from './memoryText'
export { SubmissionResult } from './submissions/SubmissionResult'
export { OutputDiff } from './submissions/OutputDiff'
export { SqlRunner, type SqlRunnerProps } from './grading/SqlRunner'
export {
  gradeMcq,
  gradeNumeric,
  gradeSqlLocally,
  gradeSqlRemotely,
  hasSqlCode,
  type GradeResult,
} from './grading/graders'
export { sqlSessionClose, sqlSessionExec, sqlSessionOpen } from './grading/sqlSession'
export { runnerRoutes } from './routes'
