import { lazy } from 'react'
import type { PageRoute } from '@/core/pageRoutes'

export const libraryRoutes: PageRoute[] = [
  { path: '/section/:section', page: lazy(() => import('./banks/SectionPage')), signedIn: true },
]
