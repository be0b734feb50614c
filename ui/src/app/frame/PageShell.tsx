import { Link } from 'react-router'
import { ArrowLeft, Menu } from 'lucide-react'
import { GlobalSearch, NotificationBell } from '@/planner'
import { useIsTablet, useMediaQuery } from '@/core/mediaQuery'
import { ThemeToggle } from '@/core/ThemeToggle'
import { Sidebar } from './Sidebar'
import { useSidebar } from '@/core/SidebarContext'
import { useAutoHide } from './useAutoHide'
import { UserMenu } from './UserMenu'
import type { PageFrameProps } from '@/core/frameParts'

// The frame's properties are declared in core, where the feature pages that draw into it see them.
export type PageShellProps = PageFrameProps

type HeaderProps = Pick<
  PageShellProps,
  'title' | 'subtitle' | 'actions' | 'backTo' | 'backLabel' | 'stackTitle' | 'fluid'
> & {
  maxWidth: string
  compact: boolean
}

export function PageHeader({
  title,
  subtitle,
  actions,
  backTo,
  backLabel = 'Back',
  maxWidth,
  stackTitle = false,
  fluid = false,
  compact,
}: HeaderProps) {
  const { openMobile } = useSidebar()
  const tablet = useIsTablet()
  const wide = useMediaQuery('(min-width: 640px)')
  const sides = fluid && compact ? 'px-3 md:px-4' : 'px-5 md:px-8'
  const row = fluid ? 'w-full' : `${maxWidth} mx-auto w-full`
  const showSubtitle = subtitle && (stackTitle || wide)
  return (
    <header
      className={`select-none border-b ${sides} ${compact ? 'py-1.5' : 'py-2'}`}
      style={{ borderColor: 'var(--line)' }}
    >
      <div className={`${row} flex items-center gap-3`}>
        <div className="flex min-w-0 flex-1 items-center gap-3">
          {!tablet && (
            <button type="button" className="menu-btn" aria-label="Open menu" onClick={openMobile}>
              <Menu size={18} />
            </button>
          )}
          {backTo && (
            <Link to={backTo} className="nav-back" title={backLabel} aria-label={backLabel}>
              <ArrowLeft size={16} />
              <span className="nav-back__label">{backLabel}</span>
            </Link>
          )}
          <div className={`flex min-w-0 ${stackTitle ? 'flex-col' : 'items-baseline gap-2.5'}`}>
            <h1
              className="font-display truncate font-bold tracking-tight"
              style={{ fontSize: '1.05rem', color: 'var(--ink)' }}
            >
              {title}
            </h1>
            {showSubtitle && (
              <span className="truncate text-xs font-medium" style={{ color: 'var(--text-soft)', maxWidth: 220 }}>
                {subtitle}
              </span>
            )}
          </div>
        </div>
        <div className="group-tools flex shrink-0 items-center gap-2">
          {wide && <GlobalSearch width={200} placeholder="Search…" />}
          {actions}
          <ThemeToggle className="tool-fade" />
          <NotificationBell />
          <UserMenu />
        </div>
      </div>
    </header>
  )
}

export function PageShell({
  title,
  subtitle,
  actions,
  backTo,
  backLabel = 'Back',
  maxWidth = 'max-w-6xl',
  stackTitle = false,
  fluid = false,
  fill = false,
  immersive = false,
  flush = false,
  rightPanel,
  children,
}: PageShellProps) {
  const hide = useAutoHide(immersive)
  const padding = flush ? '' : immersive ? 'px-3 pt-3 pb-3 md:px-4 md:pb-4' : 'px-5 pt-6 pb-6 md:px-8 md:pb-8'
  const content = fluid ? 'w-full' : `${maxWidth} mx-auto w-full`
  const column = fill && fluid ? 'flex min-h-0 flex-1 flex-col' : ''
  const header = (
    <PageHeader
      title={title}
      subtitle={subtitle}
      actions={actions}
      backTo={backTo}
      backLabel={backLabel}
      maxWidth={maxWidth}
      stackTitle={stackTitle}
      fluid={fluid}
      compact={immersive}
    />
  )
  return (
    <div className="quarn-root flex h-screen w-full overflow-hidden text-left" style={{ background: 'var(--paper)' }}>
      <Sidebar autoHide={immersive} />
      <main className={`relative flex min-w-0 flex-1 flex-col ${fill ? 'overflow-hidden' : 'overflow-y-auto'}`}>
        {hide.active ? (
          <>
            <div className={`nav-hover-zone${hide.hidden ? ' is-active' : ''}`} onMouseEnter={hide.show}>
              <span className="nav-grabber" />
            </div>
            <div
              className={`nav-collapse${hide.hidden ? ' is-hidden' : ''}`}
              onMouseEnter={hide.show}
              onMouseLeave={hide.scheduleHide}
              onFocus={hide.show}
            >
              <div className="nav-collapse-inner">{header}</div>
            </div>
          </>
        ) : (
          header
        )}
        <div className={`${padding} ${fill && fluid ? 'flex min-h-0 flex-1 flex-col' : ''}`}>
          <div className={`${content} ${column}`}>{children}</div>
        </div>
      </main>
      {rightPanel && (
        <aside
          className="hidden w-80 shrink-0 flex-col gap-6 overflow-y-auto border-l p-6 xl:flex"
          style={{ borderColor: 'var(--line)', background: 'var(--surface)' }}
        >
          {rightPanel}
        </aside>
      )}
    </div>
  )
}
