import { lazy, Suspense, type ReactNode } from 'react'
import { useLocation } from 'react-router'
import { useAuth } from '@/account'
import { useFullscreenKey } from '@/core/fullscreen'
import { SessionProvider } from '@/core/session'
import { UpdateChecker } from '@/updates/UpdateChecker'
import { BackgroundSync } from './BackgroundSync'
import { showsAppBar } from './frame/appBar'
import { CenteredLoader } from './RequireAuth'
import { AppRoutes } from './routes'

const SignedInFrame = lazy(() => import('./frame/SignedInFrame'))

// Signed out, the routes stand alone: only the login and account pages render then, and none of them
// draws the frame. Crossing the sign-in remounts the routes, which navigate at that moment anyway.
function Frame({ children }: { children: ReactNode }) {
  const { user } = useAuth()
  const { pathname } = useLocation()
  if (!user) return <>{children}</>
  return (
    <SignedInFrame uid={user.uid} appBar={showsAppBar(pathname, true)}>
      {children}
    </SignedInFrame>
  )
}

export function App() {
  useFullscreenKey()
  const { user } = useAuth()
  return (
    <SessionProvider user={user}>
      <div className="quarn-root min-h-screen">
        <UpdateChecker />
        <BackgroundSync />
        <Suspense fallback={<CenteredLoader />}>
          <Frame>
            <AppRoutes />
          </Frame>
        </Suspense>
      </div>
    </SessionProvider>
  )
}
