import type { ComponentType } from 'react'
import type { PageFrameProps } from '@/core/frameParts'

export type { PageFrameProps }

/**
 * The page frame the planner's pages draw into. The frame (`PageShell`) belongs to app/, above the
 * planner in the layering, so app/ hands it to the page chunks (app/routes.tsx).
 */
export type PageFrame = ComponentType<PageFrameProps>

export interface PlannerPageProps {
  Frame: PageFrame
}
