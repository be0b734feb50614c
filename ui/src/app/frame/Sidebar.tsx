import type { ReactNode } from 'react'
import { Link, useLocation } from 'react-router'
import { LogOut, PanelLeft, X } from 'lucide-react'
import { AvatarPhoto, useAuth } from '@/account'
import { useIsTablet } from '@/core/mediaQuery'
import { AppLogo } from './AppLogo'
import { NAV_ITEMS, TOOLCHAINS_ITEM, isNavActive, type NavItem } from './navItems'
import { useSidebar } from '@/core/SidebarContext'
import { useAutoHide } from './useAutoHide'

export function SidebarLink({
  item,
  collapsed,
  onNavigate,
}: {
  item: NavItem
  collapsed: boolean
  onNavigate?: () => void
}) {
  const { pathname } = useLocation()
  const active = isNavActive(item.route, pathname)
  const Icon = item.icon
  const classes = ['sb-item', active && 'sb-item--active', collapsed && 'sb-item--collapsed'].filter(Boolean).join(' ')
  return (
    <Link
      to={item.route}
      className={classes}
      title={collapsed ? item.label : undefined}
      aria-current={active ? 'page' : undefined}
      onClick={onNavigate}
    >
      <span className="sb-item__icon">
        <Icon size={18} strokeWidth={2} />
      </span>
      <span className="sb-item__label">{item.label}</span>
    </Link>
  )
}

export function profileDisplayName(profileName?: string, accountName?: string | null, email?: string | null): string {
  return profileName || accountName || email || 'Signed in'
}

export function SidebarProfile({ collapsed, onNavigate }: { collapsed: boolean; onNavigate?: () => void }) {
  const { user, profile, logout } = useAuth()
  const shownName = profileDisplayName(profile?.displayName, user?.displayName, user?.email)
  const photo = profile?.photoURL
  return (
    <Link
      to="/settings"
      className={`sb-profile${collapsed ? ' sb-profile--collapsed' : ''}`}
      title={collapsed ? shownName : undefined}
      onClick={onNavigate}
    >
      <span className="sb-profile__avatar">
        <AvatarPhoto photo={photo} fallback={shownName.charAt(0).toUpperCase()} />
      </span>
      {!collapsed && (
        <>
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="truncate text-sm font-medium text-white">
              {profile?.displayName || user?.displayName || 'Your account'}
            </span>
            <span className="truncate text-xs" style={{ color: '#787A85' }}>
              {profile?.headline || user?.email}
            </span>
          </span>
          <button
            type="button"
            className="sb-profile__logout"
            title="Log out"
            aria-label="Log out"
            onClick={(e) => {
              e.preventDefault()
              e.stopPropagation()
              void logout()
            }}
          >
            <LogOut size={15} />
          </button>
        </>
      )}
    </Link>
  )
}

export function SidebarBody({
  collapsed,
  onNavigate,
  header,
}: {
  collapsed: boolean
  onNavigate?: () => void
  header?: ReactNode
}) {
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className={`sb-header${collapsed ? ' sb-header--collapsed' : ''}`}>
        {!collapsed && <AppLogo size={28} />}
        {header}
      </div>
      <nav className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto px-2.5">
        {NAV_ITEMS.map((item) => (
          <SidebarLink key={item.route} item={item} collapsed={collapsed} onNavigate={onNavigate} />
        ))}
        <div className="sb-divider mt-2 pt-2">
          <SidebarLink item={TOOLCHAINS_ITEM} collapsed={collapsed} onNavigate={onNavigate} />
        </div>
      </nav>
      <div className="sb-divider mx-2.5 mt-2 pt-2">
        <SidebarProfile collapsed={collapsed} onNavigate={onNavigate} />
      </div>
    </div>
  )
}

export function Sidebar({ autoHide = false }: { autoHide?: boolean }) {
  const { collapsed, toggleSidebar, mobileOpen, closeMobile } = useSidebar()
  const tablet = useIsTablet()
  const hide = useAutoHide(autoHide && tablet)

  if (!tablet) {
    return (
      <>
        <div
          className={`sb-backdrop${mobileOpen ? ' sb-backdrop--open' : ''}`}
          onClick={closeMobile}
          aria-hidden="true"
        />
        <aside
          className={`sb-drawer${mobileOpen ? ' sb-drawer--open' : ''}`}
          aria-hidden={!mobileOpen}
          inert={!mobileOpen}
        >
          <SidebarBody
            collapsed={false}
            onNavigate={closeMobile}
            header={
              <button
                type="button"
                className="sb-collapse-btn"
                aria-label="Close menu"
                title="Close menu"
                onClick={closeMobile}
              >
                <X size={18} />
              </button>
            }
          />
        </aside>
      </>
    )
  }

  const toggleLabel = collapsed ? 'Expand sidebar' : 'Collapse sidebar'
  const classes = [
    'sb-rail',
    collapsed && 'sb-rail--collapsed',
    hide.active && 'sb-rail--autohide',
    hide.hidden && 'sb-rail--autohidden',
  ]
    .filter(Boolean)
    .join(' ')
  return (
    <>
      {hide.active && (
        <div className={`side-hover-zone${hide.hidden ? ' is-active' : ''}`} onMouseEnter={hide.show}>
          <span className="side-grabber" />
        </div>
      )}
      <aside className={classes} onMouseEnter={hide.show} onMouseLeave={hide.scheduleHide} onFocus={hide.show}>
        <SidebarBody
          collapsed={collapsed}
          header={
            <button
              type="button"
              className="sb-collapse-btn"
              title={toggleLabel}
              aria-label={toggleLabel}
              onClick={toggleSidebar}
            >
              <PanelLeft size={18} />
            </button>
          }
        />
      </aside>
    </>
  )
}
