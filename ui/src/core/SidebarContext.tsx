import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react'
import { readLocal, writeLocal } from './storage'

export const SIDEBAR_KEY = 'quarn:sidebar-collapsed'

export interface SidebarValue {
  collapsed: boolean
  setCollapsed: (value: boolean) => void
  toggleSidebar: () => void
  mobileOpen: boolean
  setMobileOpen: (value: boolean) => void
  openMobile: () => void
  closeMobile: () => void
}

const SidebarContext = createContext<SidebarValue | null>(null)

/** Collapsed unless "0" is stored; a storage that throws reads as nothing stored. */
export function initialCollapsed(): boolean {
  return readLocal(SIDEBAR_KEY) !== '0'
}

export function SidebarProvider({ children }: { children: ReactNode }) {
  const [collapsed, setCollapsed] = useState(initialCollapsed)
  const [mobileOpen, setMobileOpen] = useState(false)

  useEffect(() => writeLocal(SIDEBAR_KEY, collapsed ? '1' : '0'), [collapsed])

  // The page behind the open drawer must not scroll.
  useEffect(() => {
    if (!mobileOpen) return
    const previous = document.body.style.overflow
    document.body.style.overflow = 'hidden'
    return () => {
      document.body.style.overflow = previous
    }
  }, [mobileOpen])

  const toggleSidebar = useCallback(() => setCollapsed((c) => !c), [])
  const openMobile = useCallback(() => setMobileOpen(true), [])
  const closeMobile = useCallback(() => setMobileOpen(false), [])
  const value = useMemo(
    () => ({ collapsed, setCollapsed, toggleSidebar, mobileOpen, setMobileOpen, openMobile, closeMobile }),
    [collapsed, mobileOpen, toggleSidebar, openMobile, closeMobile],
  )
  return <SidebarContext.Provider value={value}>{children}</SidebarContext.Provider>
}

export function useSidebar(): SidebarValue {
  const value = useContext(SidebarContext)
  if (!value) throw new Error('useSidebar() must be used inside <SidebarProvider>')
  return value
}
