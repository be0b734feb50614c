import { lazy } from 'react'
import type { PageRoute } from '@/core/pageRoutes'
import { automation } from '@/core/settings'

export const runnerRoutes: PageRoute[] = [
  { path: '/submissions', page: lazy(() => import('./submissions/SubmissionsPage')), signedIn: true },
  { path: '/toolchains', page: lazy(() => import('./ToolchainsPage')), signedIn: true },
  // the runners for a stored question, for the end-to-end tests; release builds have no such page
  ...(automation
    ? [{ path: '/e2e/runner/:section/:slug', page: lazy(() => import('./E2eRunnerPage')), signedIn: true }]
    : []),
]
