import { Suspense } from 'react'
import { useLocation } from 'react-router'
import { useAuth } from '@/account'
import { FramePartsProvider } from '@/core/frameParts'
import { useFullscreenKey } from '@/core/fullscreen'
import { SessionProvider } from '@/core/session'
import { UpdateChecker } from '@/updates/UpdateChecker'
import { BackgroundSync } from './BackgroundSync'
import { AppHeader } from './frame/AppHeader'
import { showsAppBar } from './frame/appBar'
import { frameParts } from './frame/parts'
import { CenteredLoader } from './RequireAuth'
import { AppRoutes } from './routes'

export function App() {
  useFullscreenKey()
  const { user } = useAuth()
  const { pathname } = useLocation()
  return (
    <FramePartsProvider parts={frameParts}>
      <SessionProvider user={user}>
        <div className="quarn-root min-h-screen">
          <UpdateChecker />
          <BackgroundSync />
          {showsAppBar(pathname, user !== null) && <AppHeader />}
          <Suspense fallback={<CenteredLoader />}>
            <AppRoutes />
          </Suspense>
        </div>
      </SessionProvider>
    </FramePartsProvider>
  )
}
