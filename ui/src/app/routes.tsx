// The route table: the features' own routes, then the pages still to come. Every page is a chunk
// fetched on first visit; the guard sits inside each route element, so a guarded chunk is requested
// only once the guard lets its page render.

import { lazy, useMemo, type ComponentType } from 'react'
import { Navigate, Route, Routes } from 'react-router'
import { SquareTerminal } from 'lucide-react'
import { useAuth } from '@/account'
import { accountRoutes } from '@/account/routes'
import { assessmentRoutes } from '@/assessments/routes'
import { libraryRoutes } from '@/library/routes'
import { lectureRoutes } from '@/library/lectures/routes'
import { workspaceRoutes } from '@/library/workspace/routes'
import { runnerRoutes } from '@/runner/routes'
import type { PageChunk, PageRoute } from '@/core/pageRoutes'
import { useFrameParts } from '@/core/frameParts'
import type { PlannerPageProps } from '@/planner'
import { CP_PAGES, type CpPageProps } from '@/sites/cp'
import { RequireAuth } from './RequireAuth'

// The planner's pages draw into the frame, which the signed-in root provides: each chunk gets PageShell.
function plannerPage(load: () => Promise<{ default: ComponentType<PlannerPageProps> }>): PageChunk {
  return lazy(async () => {
    const { default: Page } = await load()
    return {
      default: function PlannerPage() {
        const { PageShell } = useFrameParts()
        return <Page Frame={PageShell} />
      },
    }
  })
}

const plannerRoutes: PageRoute[] = [
  { path: '/calendar', page: plannerPage(() => import('@/planner/calendar/CalendarPage')), signedIn: true },
  { path: '/revision', page: plannerPage(() => import('@/planner/revision/RevisionPage')), signedIn: true },
]

// The competitive-programming pages read and save the profile's Codeforces handle, which the account owns.
// A handle goes into the profile only as the settings page would take it: one the judge does not
// know is refused with the account's own message.
function cpPage(load: () => Promise<{ default: ComponentType<CpPageProps> }>): PageChunk {
  return lazy(async () => {
    const [{ default: Page }, { codeforcesHandleProblem }] = await Promise.all([
      load(),
      import('@/account/settingsPage/profileForm'),
    ])
    return {
      default: function CpRoute() {
        const { profile, updateUserProfile } = useAuth()
        const codeforcesHandle = profile?.codeforcesHandle ?? ''
        const account = useMemo(
          () => ({
            codeforcesHandle,
            saveCodeforcesHandle: async (handle: string) => {
              const problem = await codeforcesHandleProblem(handle)
              if (problem) throw new Error(problem)
              await updateUserProfile({ codeforcesHandle: handle })
            },
          }),
          [codeforcesHandle, updateUserProfile],
        )
        return <Page account={account} />
      },
    }
  })
}

const cpRoutes: PageRoute[] = Object.entries(CP_PAGES).map(([path, load]) => ({
  path,
  page: cpPage(load),
  signedIn: true,
}))

const FEATURE_ROUTES: PageRoute[] = [
  ...accountRoutes,
  ...libraryRoutes,
  ...lectureRoutes,
  ...workspaceRoutes,
  ...runnerRoutes,
  ...plannerRoutes,
  ...assessmentRoutes,
  ...cpRoutes,
]

const IdePage = lazy(async () => {
  const { default: ComingSoonPage } = await import('./ComingSoonPage')
  return {
    default: () => (
      <ComingSoonPage
        title="IDE"
        subtitle="Freeform code scratchpad."
        icon={SquareTerminal}
        description="Not wired up in the desktop app yet — use a section's problem runner in the meantime."
      />
    ),
  }
})

const HomePage = lazy(() => import('@/dashboard/HomePage'))
// The search page lists results with the header box's targets and badges, which the planner owns.
const SearchPage = lazy(async () => {
  const [{ SearchPage: Page }, { searchTarget, sectionBadge }] = await Promise.all([
    import('@/library/SearchPage'),
    import('@/planner/searchQuery'),
  ])
  return { default: () => <Page searchTarget={searchTarget} sectionBadge={sectionBadge} /> }
})
const NotesPage = lazy(() => import('./NotesRoute'))

export { SUBJECT_PAGES } from '@/library/lectures/routes'

function guarded(Page: PageChunk) {
  return (
    <RequireAuth>
      <Page />
    </RequireAuth>
  )
}

export function AppRoutes() {
  return (
    <>
      <Routes>
        {FEATURE_ROUTES.map(({ path, page: Page, signedIn }) => (
          <Route key={path} path={path} element={signedIn ? guarded(Page) : <Page />} />
        ))}
        <Route path="/" element={guarded(HomePage)} />
        <Route path="/search" element={guarded(SearchPage)} />
        <Route path="/cp-solutions" element={<Navigate to="/cp-sheet" replace />} />
        <Route path="/ide" element={guarded(IdePage)} />
        <Route path="/notes" element={guarded(NotesPage)} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </>
  )
}
