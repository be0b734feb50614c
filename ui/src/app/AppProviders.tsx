import type { ReactNode } from 'react'
import { AuthProvider } from '@/account/auth/AuthProvider'
import { SidebarProvider } from '@/core/SidebarContext'
import { ThemeProvider } from '@/core/ThemeContext'

/** What every page stands in, inside the router: the theme, the sidebar's state and the signed-in user. */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider>
      <SidebarProvider>
        <AuthProvider>{children}</AuthProvider>
      </SidebarProvider>
    </ThemeProvider>
  )
}
