import { lazy } from 'react'
import type { PageRoute } from '@/core/pageRoutes'

export const assessmentRoutes: PageRoute[] = [
  { path: '/oa', page: lazy(() => import('./OAHomePage')), signedIn: true },
  { path: '/oa/new', page: lazy(() => import('./OABuilderPage')), signedIn: true },
  { path: '/oa/:attemptId', page: lazy(() => import('./exam/OAExamPage')), signedIn: true },
  { path: '/oa/:attemptId/result', page: lazy(() => import('./result/OAResultPage')), signedIn: true },
  // the proctoring's detector on still pictures, for the end-to-end tests and the benchmark; the build-time
  // flag itself (not the settings' copy of it) lets a release build drop the page's chunk altogether
  ...(__QUARN_AUTOMATION__
    ? [{ path: '/e2e/vision', page: lazy(() => import('./vision/E2eVisionPage')), signedIn: false }]
    : []),
]
