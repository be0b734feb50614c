import type { FrameParts } from '@/core/frameParts'
import { PageShell } from './PageShell'
import { Sidebar } from './Sidebar'
import { UserMenu } from './UserMenu'

/** The frame's parts that pages drawing their own layout take through the frame-parts context. */
export const frameParts: FrameParts = { Sidebar, UserMenu, PageShell }
