// The signed-in user's notifications ("notifications:<uid>") and, while a bell is mounted, the
// reminder pass that turns events, tasks and revision buckets into notifications. The pass runs once
// the collection is hydrated and again whenever the user, the loading state, the events, the tasks
// or the buckets change (the buckets also change at local midnight, so a new day's "Revision due
// today" is made without any record changing).

import { useEffect, useMemo, useRef } from 'react'
import {
  addCollectionItem,
  getCollectionItems,
  patchCollectionItem,
  removeCollectionItem,
  useCollection,
} from '../localCollections'
import { useUserCollectionName } from '../session'
import { useEvents, useTasks } from '../calendar/useCalendar'
import { useRevisions } from '../revision/useRevisions'
import { newNotificationFields, shownNotifications, type AppNotification, type NotificationDraft } from './records'
import { notificationsToTrim, planReminders, type ReminderState } from './reminders'

export function notificationActions(name: string | null) {
  return {
    create(draft: NotificationDraft): AppNotification | null {
      if (!name) return null
      return addCollectionItem<AppNotification>(name, newNotificationFields(draft, new Date()))
    },
    markRead(id: string, read = true): void {
      if (name) patchCollectionItem<AppNotification>(name, id, { read })
    },
    toggleImportant(id: string, important: boolean): void {
      if (name) patchCollectionItem<AppNotification>(name, id, { important })
    },
    remove(id: string): void {
      if (name) removeCollectionItem(name, id)
    },
    markAllRead(): void {
      if (!name) return
      for (const n of shownNotifications(getCollectionItems<AppNotification>(name)))
        if (!n.read) patchCollectionItem<AppNotification>(name, n.id, { read: true })
    },
  }
}

type Actions = ReturnType<typeof notificationActions>

/** One reminder pass over the store's current notifications; `remembered` is the bell's own set. */
export function runReminderPass(
  name: string,
  planner: Omit<ReminderState, 'known' | 'remembered'>,
  remembered: Set<string>,
  actions: Actions,
  now: Date,
): void {
  const known = new Set<string>()
  for (const n of getCollectionItems<AppNotification>(name)) if (n.sourceId) known.add(n.sourceId)
  const drafts = planReminders({ ...planner, known, remembered }, now)
  if (drafts.length === 0) return
  for (const draft of drafts) remembered.add(draft.sourceId)
  for (const draft of drafts) {
    try {
      actions.create(draft)
    } catch (e) {
      console.error('[useNotifications] auto-create failed:', e)
      remembered.delete(draft.sourceId)
    }
  }
  for (const id of notificationsToTrim(getCollectionItems<AppNotification>(name))) actions.remove(id)
}

export function useNotifications() {
  const name = useUserCollectionName('notifications')
  const { items, loading } = useCollection<AppNotification>(name)
  const { events } = useEvents()
  const { tasks } = useTasks()
  const { buckets } = useRevisions()
  const remembered = useRef(new Set<string>())
  const actions = useMemo(() => notificationActions(name), [name])
  const notifications = useMemo(() => shownNotifications(items), [items])
  const unreadCount = useMemo(() => notifications.filter((n) => !n.read).length, [notifications])

  useEffect(() => {
    if (!name || loading) return
    runReminderPass(name, { events, tasks, buckets }, remembered.current, actions, new Date())
  }, [name, loading, events, tasks, buckets, actions])

  return { notifications, unreadCount, loading, ...actions }
}
