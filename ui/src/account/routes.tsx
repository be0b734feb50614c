import { lazy } from 'react'
import type { PageRoute } from '@/core/pageRoutes'

export const accountRoutes: PageRoute[] = [
  { path: '/login', page: lazy(() => import('./LoginPage')), signedIn: false },
  { path: '/settings', page: lazy(() => import('./settingsPage/SettingsPage')), signedIn: true },
]
