// The question workspace, and the pieces of it that other pages reuse (the gated card and the jump
// drawer). The page itself is a chunk that routes.tsx hands to the route table.
export { GatedContent } from '@/core/components/GatedContent'
export { JumpDrawer, filterJumpList } from '@/content'
export { IconButton, QuestionNav } from '@/content'
export { QuestionShell, type QuestionShellProps } from './QuestionShell'
export { qnotesKey, revealKey, sectionRecord, workspaceKinds, workspaceTabs, type SectionRecord } from './sections'
export { QuestionPageSkeleton } from '@/core/components/Skeleton'
export { workspaceRoutes } from './routes'
