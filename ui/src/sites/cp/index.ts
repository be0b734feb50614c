// The competitive-programming pages: the contest programme and the CP sheet. Each page is a chunk;
// the route table fills in the account parts they need.
export type { CpAccount, CpPageProps } from './account'

export const CP_PAGES = {
  '/cp': () => import('./CpPage'),
  '/cp/:testId': () => import('./CpTestPage'),
  '/cp/:testId/:contestId': () => import('./CpContestPage'),
  '/cp-sheet': () => import('./CpSheetPage'),
  '/cp-sheet/:slug': () => import('./CpSheetProblemPage'),
} as const
