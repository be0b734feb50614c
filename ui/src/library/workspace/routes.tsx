// The route table takes this file directly, so the workspace stays a chunk of its own.
import { lazy } from 'react'
import type { PageRoute } from '@/core/pageRoutes'

export const workspaceRoutes: PageRoute[] = [
  { path: '/section/:section/:slug', page: lazy(() => import('./QuestionPage')), signedIn: true },
]
