import { useCallback, useLayoutEffect, useRef, useState } from 'react'
import { useDismiss } from '@/core/useDismiss'
import { createPortal } from 'react-dom'
import { useNavigate } from 'react-router'
import { BookOpen, ChevronDown, LogOut, Settings } from 'lucide-react'
import { AvatarPhoto, useAuth } from '@/account'
import { settings } from '@/core/settings'
import { useShortcuts } from '@/core/shortcuts'

export const MENU_WIDTH = 192
const EDGE = 12

/** Left edge of the menu: under the button's right edge, kept 12 px inside the window. */
export function menuLeft(buttonRight: number, windowWidth: number): number {
  return Math.max(EDGE, Math.min(buttonRight - MENU_WIDTH, windowWidth - MENU_WIDTH - EDGE))
}

export function UserMenu() {
  const { user, profile, logout } = useAuth()
  const navigate = useNavigate()
  const [open, setOpen] = useState(false)
  const [pos, setPos] = useState({ top: 0, left: 0 })
  const buttonRef = useRef<HTMLButtonElement>(null)
  const menuRef = useRef<HTMLDivElement>(null)

  const place = useCallback(() => {
    const rect = buttonRef.current?.getBoundingClientRect()
    if (!rect) return
    setPos({ top: rect.bottom + 8, left: menuLeft(rect.right, window.innerWidth) })
  }, [])

  useLayoutEffect(() => {
    if (open) place()
  }, [open, place])

  useDismiss(
    open,
    (target) => !!(buttonRef.current?.contains(target) || menuRef.current?.contains(target)),
    () => setOpen(false),
    place,
  )
  useShortcuts(
    [{ keys: 'Escape', anyModifiers: true, run: () => setOpen(false), typing: true, preventDefault: false }],
    { enabled: open },
  )

  const initial = (profile?.displayName || user?.email || '?').charAt(0).toUpperCase()
  const photo = profile?.photoURL
  const itemClass = 'dd-item flex w-full items-center gap-2.5 px-3 py-2 text-left text-sm'

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label="Account menu"
        onClick={() => setOpen((o) => !o)}
        className="flex items-center gap-1.5 rounded-full border p-1 pr-2"
        style={{ background: 'var(--surface)', borderColor: 'var(--line)' }}
      >
        <span
          className="flex h-7 w-7 items-center justify-center overflow-hidden rounded-full text-xs font-semibold text-white"
          style={{ background: 'linear-gradient(135deg, var(--blue-fill), var(--purple-fill))' }}
        >
          <AvatarPhoto photo={photo} fallback={initial} />
        </span>
        <ChevronDown size={14} style={{ color: 'var(--text-soft)' }} />
      </button>
      {open &&
        createPortal(
          <div
            ref={menuRef}
            role="menu"
            className="dropdown-pop fixed overflow-hidden rounded-xl border py-1"
            style={{
              top: pos.top,
              left: pos.left,
              width: MENU_WIDTH,
              zIndex: 9999,
              background: 'var(--surface)',
              borderColor: 'var(--line)',
            }}
          >
            <div className="border-b px-3 py-2" style={{ borderColor: 'var(--line)' }}>
              <div className="truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
                {profile?.displayName || 'Your profile'}
              </div>
              <div className="truncate text-xs" style={{ color: 'var(--text-soft)' }}>
                {user?.email}
              </div>
            </div>
            <button
              type="button"
              role="menuitem"
              className={itemClass}
              style={{ color: 'var(--ink)' }}
              onClick={() => {
                setOpen(false)
                navigate('/settings')
              }}
            >
              <Settings size={14} /> Settings
            </button>
            <a
              role="menuitem"
              href={settings.docsSite}
              target="_blank"
              rel="noopener noreferrer"
              className={itemClass}
              style={{ color: 'var(--ink)' }}
              onClick={() => setOpen(false)}
            >
              <BookOpen size={14} /> Docs
            </a>
            <button
              type="button"
              role="menuitem"
              className={itemClass}
              style={{ color: 'var(--red)' }}
              onClick={() => {
                setOpen(false)
                void logout()
              }}
            >
              <LogOut size={14} /> Log out
            </button>
          </div>,
          document.body,
        )}
    </>
  )
}
