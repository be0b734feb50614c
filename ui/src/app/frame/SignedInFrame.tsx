// Everything a signed-in page stands in: the frame's parts, the thin application bar and the planner's
// user. It is a chunk of its own that the root fetches with the first signed-in page, so a signed-out
// start (the login page) loads neither the frame nor the planner.

import { Suspense, type ReactNode } from 'react'
import { FramePartsProvider } from '@/core/frameParts'
import { PlannerUserProvider } from '@/planner'
import { CenteredLoader } from '../RequireAuth'
import { AppHeader } from './AppHeader'
import { frameParts } from './parts'

export default function SignedInFrame({
  uid,
  appBar,
  children,
}: {
  uid: string
  appBar: boolean
  children: ReactNode
}) {
  return (
    <FramePartsProvider parts={frameParts}>
      {/* the planner keeps its records per signed-in user; it learns who that is from here */}
      <PlannerUserProvider uid={uid}>
        {appBar && <AppHeader />}
        {/* the bar stays while a page's chunk arrives */}
        <Suspense fallback={<CenteredLoader />}>{children}</Suspense>
      </PlannerUserProvider>
    </FramePartsProvider>
  )
}
