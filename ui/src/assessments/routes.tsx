import { lazy } from 'react'
import type { PageRoute } from '@/core/pageRoutes'

export const assessmentRoutes: PageRoute[] = [
  { path: '/oa', page: lazy(() => import('./OAHomePage')), signedIn: true },
  { path: '/oa/new', page: lazy(() => import('./OABuilderPage')), signedIn: true },
  { path: '/oa/:attemptId', page: lazy(() => import('./exam/OAExamPage')), signedIn: true },
  { path: '/oa/:attemptId/result', page: lazy(() => import('./result/OAResultPage')), signedIn: true },
]
