import { Suspense } from 'react'
import { useLocation } from 'react-router'
import { AppHeader } from './frame/AppHeader'
import { showsAppBar } from './frame/appBar'
import { useAuth } from '@/account/auth/context'
import { useFullscreenKey } from '@/core/fullscreen'
import { CenteredLoader } from './RequireAuth'
import { AppRoutes } from './routes'
import { UpdateChecker } from '@/updates/UpdateChecker'

export function App() {
  useFullscreenKey()
  const { user } = useAuth()
  const { pathname } = useLocation()
  return (
    <div className="quarn-root min-h-screen">
      <UpdateChecker />
      {showsAppBar(pathname, user !== null) && <AppHeader />}
      <Suspense fallback={<CenteredLoader />}>
        <AppRoutes />
      </Suspense>
    </div>
  )
}
