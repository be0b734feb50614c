import type { ReactNode } from 'react'
import type { AuthValue } from '@/account/auth/context'
import { SessionProvider, type SessionUser } from '@/core/session'
import { SidebarProvider } from '@/core/SidebarContext'
import { ThemeProvider } from '@/core/ThemeContext'
import { WithAuth } from './auth'

/**
 * What the root puts around every page: the theme, the sidebar's state and the sign-in state
 * `auth`; with `session`, that user's session inside them.
 */
export function AppProviders({
  auth,
  session,
  children,
}: {
  auth: AuthValue
  session?: SessionUser
  children: ReactNode
}) {
  return (
    <ThemeProvider>
      <SidebarProvider>
        <WithAuth value={auth}>
          {session ? <SessionProvider user={session}>{children}</SessionProvider> : children}
        </WithAuth>
      </SidebarProvider>
    </ThemeProvider>
  )
}
