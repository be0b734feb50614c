// The settings page: profile, password, update preferences, theme and log-out. It keeps no store of
// its own; each card works independently and reports in its own status line.

import { LogOut, Menu } from 'lucide-react'
import { useAuth } from '../auth/context'
import { useFrameParts } from '@/core/frameParts'
import { useIsTablet } from '@/core/mediaQuery'
import { useSidebar } from '@/core/SidebarContext'
import { ThemeToggle } from '@/core/ThemeToggle'
import { PasswordCard } from './PasswordCard'
import { ProfileCard } from './ProfileCard'
import { UpdatesCard } from './UpdatesCard'

export default function SettingsPage() {
  const { user, logout } = useAuth()
  const { Sidebar, UserMenu } = useFrameParts()
  const { openMobile } = useSidebar()
  const tablet = useIsTablet()
  const hasPassword = (user?.providerData ?? []).some((p) => p?.providerId === 'password')

  return (
    <div className="quarn-root flex h-screen w-full overflow-hidden text-left" style={{ background: 'var(--paper)' }}>
      <Sidebar />
      <main className="min-w-0 flex-1 overflow-y-auto">
        <div className="mx-auto w-full px-5 pt-6 pb-10 md:px-8" style={{ maxWidth: '64rem' }}>
          <header className="mb-6 flex items-center gap-3">
            {!tablet && (
              <button type="button" className="menu-btn" aria-label="Open menu" onClick={openMobile}>
                <Menu size={18} />
              </button>
            )}
            <div className="min-w-0 flex-1">
              <h1 className="font-display text-2xl font-bold tracking-tight" style={{ color: 'var(--ink)' }}>
                Settings
              </h1>
              <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
                Account, profile and preferences.
              </p>
            </div>
            <div className="flex shrink-0 items-center gap-2">
              <ThemeToggle />
              <UserMenu />
            </div>
          </header>

          <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_22rem]">
            <div className="min-w-0">
              <ProfileCard />
            </div>
            <div className="flex min-w-0 flex-col gap-6">
              {hasPassword && <PasswordCard />}
              <UpdatesCard />
              <button
                type="button"
                className="settings-card flex items-center justify-center gap-2 px-4 py-3 text-sm font-semibold"
                style={{ color: 'var(--red)' }}
                onClick={() => void logout()}
              >
                <LogOut size={16} /> Log out
              </button>
            </div>
          </div>
        </div>
      </main>
    </div>
  )
}
