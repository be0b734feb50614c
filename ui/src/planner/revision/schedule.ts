// The revision schedule: pure functions from a schedule (and a time) to a new schedule. No function
// changes its input; every plan they answer is sorted by `dueAt` ascending (stable).
//
//   | slot field     | meaning                                                                |
//   |----------------|------------------------------------------------------------------------|
//   | id             | "slot-<ms base 36>-<page-load counter>-<4 random base-36 chars>"        |
//   | dueAt          | ISO time the revision is due                                           |
//   | status         | "pending", "done" or "skipped"                                          |
//   | intervalDays   | days after the previous revision; 0 for a picked date and a bonus slot |
//   | pinned         | keeps its date when the plan moves; absent on bonus slots              |
//   | doneAt         | ISO time completed; null after an undo; absent otherwise               |
//   | bonus          | true on a slot made by a revision while nothing was pending            |

import { DAY_MS, timeOf, toDateValue } from './dates'

export type ScheduleMode = 'spaced' | 'custom'
export type SlotStatus = 'pending' | 'done' | 'skipped'

export interface RevisionSlot {
  id: string
  dueAt: string
  status: SlotStatus
  intervalDays: number
  pinned?: boolean
  doneAt?: string | null
  bonus?: boolean
}

export interface RevisionSchedule {
  mode: ScheduleMode
  intervals: number[]
  targetCount: number
  plan: RevisionSlot[]
}

export interface ScheduleChanges {
  mode?: ScheduleMode
  intervals?: unknown
  targetCount?: unknown
}

export const DEFAULT_INTERVALS: readonly number[] = [1, 3, 7, 14, 30]
export const MAX_INTERVAL_DAYS = 3650
export const MAX_TARGET = 50
export const DEFAULT_TARGET = 5

let slotCounter = 0

export function newSlotId(): string {
  slotCounter += 1
  return `slot-${Date.now().toString(36)}-${slotCounter}-${Math.random().toString(36).slice(2, 6)}`
}

/** The time of a value in ms, now when unreadable (the anchors' rule). */
function anchorMs(value: unknown): number {
  return toDateValue(value)?.getTime() ?? Date.now()
}

const iso = (ms: number) => new Date(ms).toISOString()

function dueMs(slot: RevisionSlot): number {
  const t = timeOf(slot.dueAt)
  return Number.isNaN(t) ? Number.POSITIVE_INFINITY : t
}

/** A stable sort of the plan by due time. */
export function sortPlan(plan: readonly RevisionSlot[]): RevisionSlot[] {
  return [...plan].sort((a, b) => dueMs(a) - dueMs(b) || 0)
}

export function normalizeIntervals(value: unknown): number[] {
  const list = Array.isArray(value) ? value : [value]
  const days = list
    .map((v) => Math.round(Number(v)))
    .filter((n) => Number.isFinite(n) && n > 0 && n <= MAX_INTERVAL_DAYS)
  return days.length > 0 ? days : [...DEFAULT_INTERVALS]
}

export function normalizeTargetCount(value: unknown): number {
  const n = Math.round(Number(value))
  if (!Number.isFinite(n)) return DEFAULT_TARGET
  return Math.min(MAX_TARGET, Math.max(1, n))
}

/** The step before slot `index`: the interval at that index, the last one beyond the list. */
function stepAt(intervals: readonly number[], index: number): number {
  if (intervals.length === 0) return 1
  return intervals[Math.min(index, intervals.length - 1)]
}

/** `count` pending unpinned slots laid out from `fromMs`, with the steps from `firstIndex` on. */
function layOut(intervals: readonly number[], firstIndex: number, count: number, fromMs: number): RevisionSlot[] {
  const slots: RevisionSlot[] = []
  let cursor = fromMs
  for (let i = 0; i < count; i++) {
    const step = stepAt(intervals, firstIndex + i)
    cursor += step * DAY_MS
    slots.push({ id: newSlotId(), dueAt: iso(cursor), status: 'pending', intervalDays: step, pinned: false })
  }
  return slots
}

export function buildSchedule(
  anchor: unknown,
  mode: ScheduleMode = 'spaced',
  intervals: unknown = DEFAULT_INTERVALS,
  targetCount?: unknown,
): RevisionSchedule {
  const days = normalizeIntervals(intervals)
  const target = targetCount === 0 ? 0 : normalizeTargetCount(targetCount ?? days.length)
  return { mode, intervals: days, targetCount: target, plan: layOut(days, 0, target, anchorMs(anchor)) }
}

/** Spaced mode: the pending unpinned slots laid out again from `start`; custom mode: unchanged. */
export function reflowSchedule<S extends RevisionSchedule | null | undefined>(schedule: S, start: unknown): S {
  if (!schedule || schedule.mode === 'custom') return schedule
  let cursor = anchorMs(start)
  const plan = sortPlan(schedule.plan).map((slot) => {
    if (slot.status !== 'pending') return slot
    if (slot.pinned) {
      cursor = Math.max(cursor, dueMs(slot))
      return slot
    }
    cursor += (slot.intervalDays || 1) * DAY_MS
    return { ...slot, dueAt: iso(cursor) }
  })
  return { ...schedule, plan: sortPlan(plan) }
}

function earliestPending(plan: readonly RevisionSlot[]): RevisionSlot | null {
  let best: RevisionSlot | null = null
  for (const slot of plan) if (slot.status === 'pending' && (!best || dueMs(slot) < dueMs(best))) best = slot
  return best
}

/** The earliest pending slot done at `at`, then the rest laid out from `at`; a bonus slot when none. */
export function completeNextSlot(schedule: RevisionSchedule, at: unknown): RevisionSchedule {
  const atIso = iso(anchorMs(at))
  const next = earliestPending(schedule.plan)
  if (!next) {
    const bonus: RevisionSlot = {
      id: newSlotId(),
      dueAt: atIso,
      status: 'done',
      intervalDays: 0,
      doneAt: atIso,
      bonus: true,
    }
    return { ...schedule, plan: sortPlan([...schedule.plan, bonus]) }
  }
  const plan = schedule.plan.map((slot) => (slot === next ? { ...slot, status: 'done' as const, doneAt: atIso } : slot))
  return reflowSchedule({ ...schedule, plan: sortPlan(plan) }, atIso)
}

function doneMs(slot: RevisionSlot): number {
  return timeOf(slot.doneAt)
}

/** The latest completion undone (a bonus slot removed), then the plan laid out again. */
export function undoLastSlot(schedule: RevisionSchedule, createdAt: unknown): RevisionSchedule {
  let last: RevisionSlot | null = null
  for (const slot of schedule.plan)
    if (slot.status === 'done' && (!last || doneMs(slot) > doneMs(last) || Number.isNaN(doneMs(last)))) last = slot
  if (!last) return schedule
  const undone = last
  const plan = undone.bonus
    ? schedule.plan.filter((slot) => slot !== undone)
    : schedule.plan.map((slot) =>
        slot === undone
          ? { ...slot, status: 'pending' as const, doneAt: null, dueAt: slot.doneAt ?? slot.dueAt }
          : slot,
      )
  const stillDone = plan.filter((slot) => slot.status === 'done' && !Number.isNaN(doneMs(slot)))
  const start =
    stillDone.length > 0
      ? iso(Math.max(...stillDone.map(doneMs)))
      : toDateValue(createdAt)
        ? createdAt
        : (undone.doneAt ?? undone.dueAt)
  return reflowSchedule({ ...schedule, plan: sortPlan(plan) }, start)
}

export function setSlotStatus(schedule: RevisionSchedule, slotId: string, status: SlotStatus): RevisionSchedule {
  return { ...schedule, plan: schedule.plan.map((slot) => (slot.id === slotId ? { ...slot, status } : slot)) }
}

/** The slot moved to `time`, pinned and pending; unchanged when the time is unreadable. */
export function pinSlot(schedule: RevisionSchedule, slotId: string, time: unknown): RevisionSchedule {
  const at = toDateValue(time)
  if (!at || !schedule.plan.some((slot) => slot.id === slotId)) return schedule
  const plan = schedule.plan.map((slot) => {
    if (slot.id !== slotId) return slot
    const moved: RevisionSlot = { ...slot, dueAt: at.toISOString(), status: 'pending', pinned: true }
    if ('doneAt' in moved) moved.doneAt = null
    return moved
  })
  return { ...schedule, plan: sortPlan(plan) }
}

/** A pinned pending slot at `time`, the target raised by one; unchanged when the time is unreadable. */
export function addPinnedSlot(schedule: RevisionSchedule, time: unknown): RevisionSchedule {
  const at = toDateValue(time)
  if (!at) return schedule
  const slot: RevisionSlot = {
    id: newSlotId(),
    dueAt: at.toISOString(),
    status: 'pending',
    intervalDays: 0,
    pinned: true,
  }
  return { ...schedule, targetCount: schedule.targetCount + 1, plan: sortPlan([...schedule.plan, slot]) }
}

/** The slot removed; the target becomes max(remaining slots, old target - 1). */
export function removeSlotFromSchedule(schedule: RevisionSchedule, slotId: string): RevisionSchedule {
  if (!schedule.plan.some((slot) => slot.id === slotId)) return schedule
  const plan = schedule.plan.filter((slot) => slot.id !== slotId)
  return { ...schedule, targetCount: Math.max(plan.length, schedule.targetCount - 1), plan }
}

/** A new plan for changed settings, keeping the done and skipped slots. */
export function applyScheduleSettings(
  schedule: RevisionSchedule,
  changes: ScheduleChanges,
  anchor: unknown,
): RevisionSchedule {
  const mode = changes.mode ?? schedule.mode
  const intervals = changes.intervals !== undefined ? normalizeIntervals(changes.intervals) : schedule.intervals
  const kept = schedule.plan.filter((slot) => slot.status === 'done' || slot.status === 'skipped')
  const done = kept.filter((slot) => slot.status === 'done').length
  const targetCount = normalizeTargetCount(changes.targetCount ?? schedule.targetCount)
  if (mode === 'custom') {
    const pinned = schedule.plan.filter((slot) => slot.status === 'pending').map((slot) => ({ ...slot, pinned: true }))
    return { mode, intervals, targetCount, plan: sortPlan([...kept, ...pinned]) }
  }
  const fresh = layOut(intervals, done, Math.max(0, targetCount - done), anchorMs(anchor))
  return { mode, intervals, targetCount, plan: sortPlan([...kept, ...fresh]) }
}
