// The hook every page reads and changes revision records through. Records live in the collection
// "revisions:<uid>" of the local collections store; the actions read the current record from the
// store itself (never from the last render) and do nothing while nobody is signed in.

import { useCallback, useMemo } from 'react'
import {
  getCollectionItems,
  patchCollectionItem,
  removeCollectionItem,
  upsertCollectionItem,
  useCollection,
} from '../localCollections'
import { useLocalDay } from '../dayClock'
import { useUserCollectionName } from '../session'
import { parseDayKey } from './dates'
import {
  dailyRevisionCounts,
  newRevisionRecord,
  revisedFields,
  revisionBuckets,
  revisionId,
  revisionStreak,
  scheduleOf,
  undoneFields,
  type RevisionItem,
  type RevisionRecord,
  type TrackOptions,
} from './records'
import {
  addPinnedSlot,
  applyScheduleSettings,
  pinSlot,
  removeSlotFromSchedule,
  setSlotStatus,
  type RevisionSchedule,
  type ScheduleChanges,
} from './schedule'

export interface RevisionActions {
  track(item: RevisionItem, options?: TrackOptions): Promise<RevisionRecord | null>
  markRevised(item: RevisionItem, options?: { note?: string }): Promise<void>
  undoRevision(section: string, slug: string): Promise<void>
  updateSchedule(section: string, slug: string, changes: ScheduleChanges): Promise<void>
  rescheduleSlot(section: string, slug: string, slotId: string, time: unknown): Promise<void>
  skipSlot(section: string, slug: string, slotId: string): Promise<void>
  addSlot(section: string, slug: string, time: unknown): Promise<void>
  removeSlot(section: string, slug: string, slotId: string): Promise<void>
  untrack(section: string, slug: string): Promise<void>
}

/** The actions on one collection (null: nobody signed in, every action does nothing). */
export function revisionActions(name: string | null): RevisionActions {
  const find = (section: string, slug: string): RevisionRecord | null => {
    if (!name) return null
    const id = revisionId(section, slug)
    return getCollectionItems<RevisionRecord>(name).find((r) => r.id === id) ?? null
  }
  const changeSchedule = async (
    section: string,
    slug: string,
    change: (schedule: RevisionSchedule, record: RevisionRecord, now: Date) => RevisionSchedule,
  ) => {
    const record = find(section, slug)
    if (!name || !record) return
    const now = new Date()
    patchCollectionItem<RevisionRecord>(name, record.id, {
      schedule: change(scheduleOf(record, now), record, now),
      updatedAt: now.toISOString(),
    })
  }
  return {
    async track(item, options = {}) {
      if (!name) return null
      const existing = find(item.section, item.slug)
      if (existing) return existing
      const record = newRevisionRecord(item, options, new Date())
      return upsertCollectionItem<RevisionRecord>(name, record.id, record)
    },
    async markRevised(item, { note = '' } = {}) {
      if (!name) return
      const now = new Date()
      const existing = find(item.section, item.slug)
      const record = existing ?? newRevisionRecord(item, {}, now)
      const fields = revisedFields(record, item, note, now)
      upsertCollectionItem<RevisionRecord>(name, record.id, existing ? fields : { ...record, ...fields })
    },
    async undoRevision(section, slug) {
      const record = find(section, slug)
      if (!name || !record) return
      const fields = undoneFields(record, new Date())
      if (fields) upsertCollectionItem<RevisionRecord>(name, record.id, fields)
    },
    updateSchedule: (section, slug, changes) =>
      changeSchedule(section, slug, (schedule, record, now) =>
        applyScheduleSettings(schedule, changes, record.lastRevisedAt ?? record.createdAtISO ?? now),
      ),
    rescheduleSlot: (section, slug, slotId, time) =>
      changeSchedule(section, slug, (schedule) => pinSlot(schedule, slotId, time)),
    skipSlot: (section, slug, slotId) =>
      changeSchedule(section, slug, (schedule) => setSlotStatus(schedule, slotId, 'skipped')),
    addSlot: (section, slug, time) => changeSchedule(section, slug, (schedule) => addPinnedSlot(schedule, time)),
    removeSlot: (section, slug, slotId) =>
      changeSchedule(section, slug, (schedule) => removeSlotFromSchedule(schedule, slotId)),
    async untrack(section, slug) {
      if (name) removeCollectionItem(name, revisionId(section, slug))
    },
  }
}

const NO_DAY = new Date(0)

export function useRevisions() {
  const name = useUserCollectionName('revisions')
  const { items: revisions, loading } = useCollection<RevisionRecord>(name)
  // Buckets and the streak classify by day: they follow the local day as well as the records, so
  // an app left open past midnight moves "due tomorrow" to "due today".
  const day = useLocalDay(name !== null)
  // local midnight of today (while nobody is signed in there are no records, and any day will do)
  const today = useMemo(() => parseDayKey(day) ?? NO_DAY, [day])
  const buckets = useMemo(() => revisionBuckets(revisions, today), [revisions, today])
  const dailyCounts = useMemo(() => dailyRevisionCounts(revisions), [revisions])
  const streak = useMemo(() => revisionStreak(dailyCounts, today), [dailyCounts, today])
  const actions = useMemo(() => revisionActions(name), [name])
  const getRevision = useCallback(
    (section: string, slug: string) => revisions.find((r) => r.id === revisionId(section, slug)) ?? null,
    [revisions],
  )
  const isTracked = useCallback((section: string, slug: string) => getRevision(section, slug) !== null, [getRevision])
  return { revisions, loading, getRevision, isTracked, buckets, dailyCounts, streak, today, ...actions }
}

export type UseRevisions = ReturnType<typeof useRevisions>
