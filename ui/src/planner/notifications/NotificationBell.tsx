// The bell in the page header: an unread badge, and a panel (drawn into the document body) with the
// 50 newest notifications. Mounting a bell runs the reminder pass (useNotifications).

import { useId, useRef, useState, type MouseEvent } from 'react'
import { useDismiss } from '@/core/useDismiss'
import { createPortal } from 'react-dom'
import { Link } from 'react-router'
import { useShortcuts } from '@/core/shortcuts'
import { Bell, CalendarClock, Info, ListChecks, RotateCcw, Star, Trash2, type LucideIcon } from 'lucide-react'
import { panelOrder, timeAgo, type AppNotification } from './records'
import { useNotifications } from './useNotifications'
import { panelStyle, useAnchoredPlacement } from '../ui/anchoredPlacement'

export const PANEL_WIDTH = 384
const EDGE = 12
const GAP = 8

/** Where the panel goes under a button: width, left edge clamped into the window, 8 px below. */
export function bellPanelPlacement(button: Pick<DOMRect, 'right' | 'bottom'>, windowWidth: number) {
  const width = Math.min(PANEL_WIDTH, windowWidth - 2 * EDGE)
  const left = Math.min(Math.max(button.right - width, EDGE), windowWidth - width - EDGE)
  return { top: button.bottom + GAP, left, width }
}

export function badgeText(unread: number): string {
  return unread > 9 ? '9+' : String(unread)
}

const ICONS: Record<string, LucideIcon> = { event: CalendarClock, task: ListChecks, revision: RotateCcw }

function Row({
  n,
  onOpen,
  onStar,
  onDelete,
}: {
  n: AppNotification
  onOpen: () => void
  onStar: () => void
  onDelete: () => void
}) {
  const Icon = ICONS[n.type] ?? Info
  const content = (
    <>
      <span className="mt-0.5 shrink-0" style={{ color: n.read ? 'var(--text-soft)' : 'var(--blue)' }}>
        <Icon size={16} />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          {n.title}
        </span>
        {n.message && (
          <span className="line-clamp-2 block text-xs" style={{ color: 'var(--text-soft)' }}>
            {n.message}
          </span>
        )}
        <span className="mt-0.5 block text-[11px]" style={{ color: 'var(--text-soft)' }}>
          {timeAgo(n.createdAt)}
        </span>
      </span>
    </>
  )
  const stop = (act: () => void) => (e: MouseEvent) => {
    e.preventDefault()
    e.stopPropagation()
    act()
  }
  return (
    <li
      data-notification={n.id}
      className="group flex items-start gap-2 border-b px-3 py-2.5 last:border-b-0"
      style={{ borderColor: 'var(--line)', background: n.read ? 'var(--surface)' : 'var(--paper)' }}
      onClick={onOpen}
    >
      {n.link ? (
        <Link to={n.link} className="flex min-w-0 flex-1 items-start gap-2.5 no-underline">
          {content}
        </Link>
      ) : (
        <div className="flex min-w-0 flex-1 cursor-default items-start gap-2.5">{content}</div>
      )}
      <span className="flex shrink-0 flex-col items-center gap-1">
        {!n.read && (
          <span
            role="img"
            className="mt-1 h-2 w-2 rounded-full"
            style={{ background: 'var(--blue)' }}
            aria-label="Unread"
          />
        )}
        <button
          type="button"
          title={n.important ? 'Unmark important' : 'Mark important'}
          aria-label={n.important ? 'Unmark important' : 'Mark important'}
          aria-pressed={!!n.important}
          className="rounded p-0.5"
          style={{ color: n.important ? 'var(--orange)' : 'var(--text-soft)' }}
          onClick={stop(onStar)}
        >
          <Star size={13} fill={n.important ? 'currentColor' : 'none'} />
        </button>
        <button
          type="button"
          title="Delete"
          aria-label="Delete notification"
          className="rounded p-0.5"
          style={{ color: 'var(--text-soft)' }}
          onClick={stop(onDelete)}
        >
          <Trash2 size={13} />
        </button>
      </span>
    </li>
  )
}

export function NotificationBell() {
  const { notifications, unreadCount, loading, markRead, toggleImportant, remove, markAllRead } = useNotifications()
  const [open, setOpen] = useState(false)
  const badgeId = useId()
  const buttonRef = useRef<HTMLButtonElement>(null)
  const panelRef = useRef<HTMLDivElement>(null)

  const pos = useAnchoredPlacement(buttonRef, open, bellPanelPlacement, { top: 0, left: 0, width: PANEL_WIDTH })

  useDismiss(
    open,
    (target) => !!(buttonRef.current?.contains(target) || panelRef.current?.contains(target)),
    () => setOpen(false),
  )
  useShortcuts(
    [{ keys: 'Escape', anyModifiers: true, run: () => setOpen(false), typing: true, preventDefault: false }],
    { enabled: open },
  )

  const rows = panelOrder(notifications)
  return (
    <>
      {/* The count sits beside the button, over its corner, and describes it: the button's name stays
          "Notifications", the words it shows. */}
      <span className="relative flex">
        <button
          ref={buttonRef}
          type="button"
          aria-label="Notifications"
          aria-haspopup="menu"
          aria-expanded={open}
          aria-describedby={unreadCount > 0 ? badgeId : undefined}
          className="tool-btn relative flex h-9 w-9 items-center justify-center rounded-xl border"
          style={{ background: 'var(--surface)', borderColor: 'var(--line)', color: 'var(--ink)' }}
          onClick={() => setOpen((v) => !v)}
        >
          <Bell size={16} />
        </button>
        {unreadCount > 0 && (
          <span
            id={badgeId}
            data-testid="bell-badge"
            className="pointer-events-none absolute -top-1.5 -right-1.5 flex h-[18px] min-w-[18px] items-center justify-center rounded-full px-1 text-[10px] font-bold text-white"
            style={{ background: 'var(--orange-fill)', boxShadow: '0 0 0 2px var(--surface)' }}
          >
            {badgeText(unreadCount)}
          </span>
        )}
      </span>
      {open &&
        createPortal(
          <div
            ref={panelRef}
            role="dialog"
            aria-label="Notifications"
            className="dropdown-pop fixed flex flex-col overflow-hidden rounded-xl border"
            style={{ ...panelStyle(pos), color: 'var(--ink)' }}
          >
            <div
              className="flex items-center justify-between border-b px-4 py-2.5"
              style={{ borderColor: 'var(--line)' }}
            >
              <span className="font-display text-sm font-semibold">Notifications</span>
              {unreadCount > 0 && (
                <button type="button" style={{ color: 'var(--blue)' }} onClick={markAllRead}>
                  <span className="text-xs font-semibold">Mark all read</span>
                </button>
              )}
            </div>
            <div className="overflow-y-auto" style={{ maxHeight: 360 }}>
              {loading ? (
                <p className="px-4 py-6 text-center text-sm" style={{ color: 'var(--text-soft)' }}>
                  Loading…
                </p>
              ) : rows.length === 0 ? (
                <div
                  className="flex flex-col items-center gap-2 px-4 py-8 text-sm"
                  style={{ color: 'var(--text-soft)' }}
                >
                  <Bell size={22} style={{ opacity: 0.4 }} />
                  You're all caught up.
                </div>
              ) : (
                <ul>
                  {rows.map((n) => (
                    <Row
                      key={n.id}
                      n={n}
                      onOpen={() => {
                        if (!n.read) markRead(n.id)
                        if (n.link) setOpen(false)
                      }}
                      onStar={() => toggleImportant(n.id, !n.important)}
                      onDelete={() => remove(n.id)}
                    />
                  ))}
                </ul>
              )}
            </div>
          </div>,
          document.body,
        )}
    </>
  )
}
