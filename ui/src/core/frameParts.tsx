// The window frame (the navigation rail and the account menu) belongs to app/, which knows every
// feature. A page that lays out the frame itself, such as the settings page, takes those parts from
// this context instead of importing them; the root fills it once.

import { createContext, useContext, type ComponentType, type ReactNode } from 'react'

export interface FrameParts {
  /** The navigation rail from 768 px, the drawer below. */
  Sidebar: ComponentType
  /** The avatar button with its menu. */
  UserMenu: ComponentType
}

const FramePartsContext = createContext<FrameParts | null>(null)

export function FramePartsProvider({ parts, children }: { parts: FrameParts; children: ReactNode }) {
  return <FramePartsContext.Provider value={parts}>{children}</FramePartsContext.Provider>
}

export function useFrameParts(): FrameParts {
  const parts = useContext(FramePartsContext)
  if (!parts) throw new Error('useFrameParts must be used within a FramePartsProvider')
  return parts
}
