// The home page is a chunk the route table loads; what other features may reuse of it are the
// figures' building blocks.
export { ProgressRing, StatCard, TypingTitle } from './parts'
export type { ProgressRingProps, StatCardProps } from './parts'
export { DashboardRail, RailBox } from './rail'
