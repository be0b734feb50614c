// What other features may use of the practice runtime: the records of toolchains and code runs.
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
