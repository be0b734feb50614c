import { lazy } from 'react'
import { preloadablePage, type PageRoute } from '@/core/pageRoutes'

// the first page of a signed-out start: the entry script fetches it while the sign-in state is read
export const loginPage = preloadablePage(() => import('./LoginPage'))

export const accountRoutes: PageRoute[] = [
  { path: '/login', page: loginPage, signedIn: false },
  { path: '/settings', page: lazy(() => import('./settingsPage/SettingsPage')), signedIn: true },
]
