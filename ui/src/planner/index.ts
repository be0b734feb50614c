// What other features may use of the planner: the global search box, the planner's stores and date
// functions, the notification bell and the revision button. The pages ("/calendar", "/revision") are
// chunks that app/routes.tsx loads on first visit.
export { GlobalSearch } from './GlobalSearch'
export type { GlobalSearchProps } from './GlobalSearch'

export { PlannerUserProvider } from './session'
export type { PageFrame, PageFrameProps, PlannerPageProps } from './ui/frame'

export { RevisionButton } from './revision/RevisionButton'
export type { RevisionButtonProps } from './revision/RevisionButton'
export { RevisionScheduleEditor } from './revision/RevisionScheduleEditor'
export { useRevisions } from './revision/useRevisions'
export type { UseRevisions } from './revision/useRevisions'
export {
  SECTION_LABELS,
  SECTION_PATHS,
  SUBJECT_ROUTE_IDS,
  dueLabel,
  formatLongDate,
  formatRevisionTime,
  revisionLink,
} from './revision/records'
export type { RevisionBuckets, RevisionItem, RevisionRecord } from './revision/records'
export type { RevisionSchedule, RevisionSlot } from './revision/schedule'
export { addDays, dayKey, startOfDay, toDateValue, toIsoOrNull } from './revision/dates'

export { NotificationBell } from './notifications/NotificationBell'
export { useNotifications } from './notifications/useNotifications'
export { timeAgo } from './notifications/records'
export type { AppNotification } from './notifications/records'

export { useEvents, useTasks } from './calendar/useCalendar'
export {
  addMonthsClamped,
  eventsOnDay,
  formatDayTitle,
  formatMonthTitle,
  formatShortDate,
  formatTime,
  highPriorityItems,
  isToday,
  joinDateTime,
  monthGrid,
  relativeDayLabel,
  sameDay,
  splitDateTime,
  upcomingEvents,
  weekDays,
} from './calendar/dates'
export type { HighPriorityItem } from './calendar/dates'
export { EVENT_TYPES, PRIORITIES, WEEKDAY_LETTERS, WEEKDAY_SHORT, priorityOf, priorityTint } from './calendar/records'
export type { CalendarEvent, CalendarTask, Priority } from './calendar/records'
