// The calendar's two stores, per signed-in user: events ("events:<uid>") and tasks ("tasks:<uid>").
// Every action does nothing while nobody is signed in.

import { useMemo } from 'react'
import { addCollectionItem, patchCollectionItem, removeCollectionItem, useCollection } from '../localCollections'
import { useUserCollectionName } from '../session'
import {
  eventPatch,
  newEventFields,
  newTaskFields,
  sortEvents,
  sortTasks,
  type CalendarEvent,
  type CalendarTask,
  type EventFields,
  type TaskFields,
} from './records'

export function eventActions(name: string | null) {
  return {
    addEvent(fields: EventFields): CalendarEvent | null {
      if (!name) return null
      return addCollectionItem<CalendarEvent>(name, newEventFields(fields, new Date()))
    },
    updateEvent(id: string, patch: Partial<CalendarEvent>): void {
      if (name) patchCollectionItem<CalendarEvent>(name, id, eventPatch(patch, new Date()))
    },
    deleteEvent(id: string): void {
      if (name) removeCollectionItem(name, id)
    },
  }
}

export function taskActions(name: string | null) {
  const touch = () => ({ updatedAt: new Date().toISOString() })
  return {
    addTask(fields: TaskFields): CalendarTask | null {
      if (!name) return null
      return addCollectionItem<CalendarTask>(name, newTaskFields(fields, new Date()))
    },
    updateTask(id: string, patch: Partial<CalendarTask>): void {
      if (name) patchCollectionItem<CalendarTask>(name, id, { ...patch, ...touch() })
    },
    toggleTask(id: string, completed: boolean): void {
      if (name) patchCollectionItem<CalendarTask>(name, id, { completed: !completed, ...touch() })
    },
    deleteTask(id: string): void {
      if (name) removeCollectionItem(name, id)
    },
  }
}

export function useEvents() {
  const name = useUserCollectionName('events')
  const { items, loading } = useCollection<CalendarEvent>(name)
  const events = useMemo(() => sortEvents(items), [items])
  const actions = useMemo(() => eventActions(name), [name])
  return { events, loading, ...actions }
}

export function useTasks() {
  const name = useUserCollectionName('tasks')
  const { items, loading } = useCollection<CalendarTask>(name)
  const tasks = useMemo(() => sortTasks(items), [items])
  const actions = useMemo(() => taskActions(name), [name])
  return { tasks, loading, ...actions }
}
