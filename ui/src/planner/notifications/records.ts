// Notifications: the record, the two limits, the orders the bell shows them in and their age text.

import { toDateValue } from '../revision/dates'

export type NotificationType = 'system' | 'event' | 'task' | 'revision'

export interface AppNotification {
  id: string
  title: string
  message: string
  type: NotificationType | string
  link: string | null
  sourceId: string | null
  read: boolean
  important: boolean
  createdAt: string
}

/** A notification to make: the store adds the id, `read`, `important` and `createdAt`. */
export interface NotificationDraft {
  title: string
  message?: string
  type?: NotificationType
  link?: string | null
  sourceId?: string | null
}

export const SHOWN_LIMIT = 50
export const KEPT_LIMIT = 150

export function newNotificationFields(draft: NotificationDraft, now: Date): Omit<AppNotification, 'id'> {
  return {
    title: draft.title,
    message: draft.message ?? '',
    type: draft.type ?? 'system',
    link: draft.link ?? null,
    sourceId: draft.sourceId ?? null,
    read: false,
    important: false,
    createdAt: now.toISOString(),
  }
}

const createdText = (n: AppNotification) => (typeof n.createdAt === 'string' ? n.createdAt : '')

/** Newest first (by `createdAt` as text), the first 50. */
export function shownNotifications(items: readonly AppNotification[]): AppNotification[] {
  return [...items]
    .sort((a, b) => (createdText(a) < createdText(b) ? 1 : createdText(a) > createdText(b) ? -1 : 0))
    .slice(0, SHOWN_LIMIT)
}

/** The panel's order of the shown ones: important first, then unread, otherwise newest first. */
export function panelOrder(shown: readonly AppNotification[]): AppNotification[] {
  return [...shown].sort((a, b) => Number(!!b.important) - Number(!!a.important) || Number(!!a.read) - Number(!!b.read))
}

/** "Just now", "<m>m ago", "<h>h ago", "<d>d ago", then the short date; empty when missing. */
export function timeAgo(value: unknown, now: Date = new Date()): string {
  const at = toDateValue(value)
  if (!at) return ''
  const seconds = (now.getTime() - at.getTime()) / 1000
  if (seconds < 60) return 'Just now'
  const minutes = Math.floor(seconds / 60)
  if (minutes < 60) return `${minutes}m ago`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours}h ago`
  const days = Math.floor(hours / 24)
  if (days < 7) return `${days}d ago`
  return at.toLocaleDateString('en-US', { month: 'short', day: 'numeric' })
}
