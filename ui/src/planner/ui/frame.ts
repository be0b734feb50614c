import type { ComponentType, ReactNode } from 'react'

/**
 * The page frame the planner's pages draw into. The frame (`PageShell`) belongs to app/, above the
 * planner in the layering, so app/ hands it to the page chunks (app/routes.tsx).
 */
export interface PageFrameProps {
  title: ReactNode
  subtitle?: ReactNode
  children?: ReactNode
}
export type PageFrame = ComponentType<PageFrameProps>

export interface PlannerPageProps {
  Frame: PageFrame
}
