// The window frame (the navigation rail, the account menu and the page frame) belongs to app/, which
// knows every feature. Feature pages take those parts from this context instead of importing them;
// the root fills it once.

import { createContext, useContext, type ComponentType, type ReactNode } from 'react'

/** The properties of the shared page frame. */
export interface PageFrameProps {
  title: ReactNode
  subtitle?: ReactNode
  actions?: ReactNode
  backTo?: string
  backLabel?: string
  maxWidth?: string
  stackTitle?: boolean
  fluid?: boolean
  fill?: boolean
  immersive?: boolean
  flush?: boolean
  rightPanel?: ReactNode
  children?: ReactNode
}

export interface FrameParts {
  /** The navigation rail from 768 px, the drawer below. */
  Sidebar: ComponentType
  /** The avatar button with its menu. */
  UserMenu: ComponentType
  /** The page frame: header with the global tools, content column, optional right panel. */
  PageShell: ComponentType<PageFrameProps>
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
