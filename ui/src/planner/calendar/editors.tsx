// The event and task editors (modals). Validation and the fields that reach the store are pure
// functions (eventFormResult, taskFormResult) so that the rules are tested apart from the form.

import { useId, useState, type ReactNode } from 'react'
import { Check, ChevronDown, Trash2 } from 'lucide-react'
import { dayKey } from '../revision/dates'
import { Dialog, Field, inputClass, inputStyle } from '../ui/Dialog'
import { joinDateTime, splitDateTime } from './dates'
import {
  ALL_REMINDERS,
  EVENT_TYPES,
  PRIORITIES,
  priorityOf,
  REMINDER_CHOICES,
  type CalendarEvent,
  type CalendarTask,
  type EventFields,
  type Priority,
  type ReminderFlags,
  type TaskFields,
} from './records'
import { fillTone, readableTone } from '@/core/tone'

export interface EventForm {
  title: string
  companyName: string
  eventType: string
  priority: Priority
  date: string
  time: string
  description: string
  reminders: ReminderFlags
}

export const EVENT_TITLE_MISSING = 'Give the event a title.'
export const EVENT_TIME_INVALID = 'Pick a valid date and time.'
export const TASK_TITLE_MISSING = 'Give the task a title.'

/** The form's starting values: the event's, else the day and hour clicked, else today at 09:00. */
export function eventFormStart(event: CalendarEvent | null, date?: string, time?: string, now = new Date()): EventForm {
  const at = splitDateTime(event?.dateTime)
  return {
    title: event?.title ?? '',
    companyName: event?.companyName ?? '',
    eventType: event?.eventType ?? 'OA',
    priority: event ? priorityOf(event.priority).value : 'medium',
    date: at.date || date || dayKey(now),
    time: at.time || time || '09:00',
    description: event?.description ?? '',
    reminders: { ...ALL_REMINDERS, ...(event?.reminders ?? {}) },
  }
}

export function eventFormResult(form: EventForm): { error: string } | { fields: Required<EventFields> } {
  if (!form.title.trim()) return { error: EVENT_TITLE_MISSING }
  const dateTime = joinDateTime(form.date, form.time)
  if (!dateTime) return { error: EVENT_TIME_INVALID }
  return {
    fields: {
      title: form.title,
      companyName: form.companyName,
      eventType: form.eventType,
      description: form.description,
      dateTime,
      priority: form.priority,
      reminders: form.reminders,
    },
  }
}

export interface TaskForm {
  title: string
  description: string
  date: string
  time: string
  priority: Priority
}

/** The task's values; an edited task without a due date is offered today's date. */
export function taskFormStart(task: CalendarTask | null, now = new Date()): TaskForm {
  const at = splitDateTime(task?.dueDate)
  return {
    title: task?.title ?? '',
    description: task?.description ?? '',
    date: at.date || dayKey(now),
    time: at.time,
    priority: task ? priorityOf(task.priority).value : 'medium',
  }
}

export function taskFormResult(form: TaskForm): { error: string } | { fields: Required<TaskFields> } {
  if (!form.title.trim()) return { error: TASK_TITLE_MISSING }
  return {
    fields: {
      title: form.title,
      description: form.description,
      dueDate: form.date ? joinDateTime(form.date, form.time || '00:00') : null,
      priority: form.priority,
    },
  }
}

function PriorityPicker({ value, onChange }: { value: Priority; onChange: (p: Priority) => void }) {
  return (
    <div className="flex gap-2" role="group" aria-label="Priority">
      {PRIORITIES.map((p) => {
        const on = p.value === value
        return (
          <button
            key={p.value}
            type="button"
            aria-pressed={on}
            className="flex flex-1 items-center justify-center gap-1.5 rounded-lg border px-3 py-1.5"
            style={{
              borderColor: on ? p.solid : 'var(--line)',
              background: on ? `color-mix(in srgb, ${p.solid} 14%, transparent)` : 'var(--surface)',
              color: on ? readableTone(p.solid) : 'var(--text-soft)',
            }}
            onClick={() => onChange(p.value)}
          >
            <span className="h-2 w-2 rounded-full" style={{ background: p.solid }} aria-hidden />
            <span className="text-sm font-medium">{p.label}</span>
          </button>
        )
      })}
    </div>
  )
}

function ErrorLine({ text }: { text: string }) {
  if (!text) return null
  return (
    <p role="alert" className="text-sm font-medium" style={{ color: 'var(--red)' }}>
      {text}
    </p>
  )
}

function Footer({
  editing,
  saveLabel,
  color,
  onDelete,
  onCancel,
}: {
  editing: boolean
  saveLabel: string
  color: string
  onDelete: () => void
  onCancel: () => void
}) {
  return (
    <>
      {editing && (
        <button type="button" className="btn-link" style={{ color: 'var(--red)' }} onClick={onDelete}>
          <Trash2 size={14} /> Delete
        </button>
      )}
      <span className="flex-1" />
      <button type="button" className="btn-secondary" onClick={onCancel}>
        Cancel
      </button>
      <button type="submit" form="planner-editor" className="btn-primary" style={{ background: fillTone(color) }}>
        {saveLabel}
      </button>
    </>
  )
}

// The dialog both editors share: heading, the form the footer's button submits, save and delete.
function EditorShell({
  noun,
  editing,
  color,
  onSubmit,
  onDelete,
  onClose,
  children,
}: {
  noun: string
  editing: boolean
  color: string
  onSubmit: () => void
  onDelete: () => void
  onClose: () => void
  children: ReactNode
}) {
  const heading = editing ? `Edit ${noun}` : `New ${noun}`
  return (
    <Dialog
      label={heading}
      heading={heading}
      onClose={onClose}
      footer={
        <Footer
          editing={editing}
          saveLabel={editing ? 'Save changes' : `Add ${noun}`}
          color={color}
          onDelete={() => {
            onDelete()
            onClose()
          }}
          onCancel={onClose}
        />
      }
    >
      <form
        id="planner-editor"
        className="flex flex-col gap-4 text-sm"
        noValidate
        onSubmit={(e) => {
          e.preventDefault()
          onSubmit()
        }}
      >
        {children}
      </form>
    </Dialog>
  )
}

interface InputFieldProps {
  label: string
  id: string
  value: string
  onChange: (value: string) => void
  type?: 'date' | 'time'
  placeholder?: string
  autoFocus?: boolean
  /** A text area of this many rows instead of a one-line input. */
  rows?: number
}

// One text control in its labelled column; `id` ties the label to it.
function InputField({ label, id, value, onChange, type, placeholder, autoFocus, rows }: InputFieldProps) {
  const common = { id, className: inputClass, style: inputStyle, placeholder, value }
  return (
    <Field label={label} htmlFor={id}>
      {rows ? (
        <textarea {...common} rows={rows} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input {...common} type={type} autoFocus={autoFocus} onChange={(e) => onChange(e.target.value)} />
      )}
    </Field>
  )
}

interface DateTimeRowProps {
  id: string
  dateLabel: string
  timeLabel: string
  form: { date: string; time: string }
  set: (key: 'date' | 'time', value: string) => void
}

// The date and time side by side, for the forms that hold both as `date` and `time`.
function DateTimeRow({ id, dateLabel, timeLabel, form, set }: DateTimeRowProps) {
  return (
    <div className="grid grid-cols-2 gap-4">
      <InputField label={dateLabel} id={`${id}-date`} type="date" value={form.date} onChange={(v) => set('date', v)} />
      <InputField label={timeLabel} id={`${id}-time`} type="time" value={form.time} onChange={(v) => set('time', v)} />
    </div>
  )
}

/**
 * An editor's form state: its values, the error its last save met, and saving through the pure
 * `result` rule. Changing one of the `clears` fields takes the error away.
 */
function useEditorForm<F, R>(
  start: () => F,
  result: (form: F) => { error: string } | { fields: R },
  clears: readonly (keyof F)[],
  onSaved: (fields: R) => void,
) {
  const [form, setForm] = useState(start)
  const [error, setError] = useState('')
  const set = <K extends keyof F>(key: K, value: F[K]) => {
    setForm((f) => ({ ...f, [key]: value }))
    if (clears.includes(key)) setError('')
  }
  const save = () => {
    const r = result(form)
    if ('error' in r) return setError(r.error)
    onSaved(r.fields)
  }
  return { form, error, set, save }
}

export interface EventEditorProps {
  event: CalendarEvent | null
  date?: string
  time?: string
  onSave: (fields: Required<EventFields>, event: CalendarEvent | null) => void
  onDelete: (event: CalendarEvent) => void
  onClose: () => void
}

const EVENT_CLEARS = ['title', 'date'] as const

export function EventEditor({ event, date, time, onSave, onDelete, onClose }: EventEditorProps) {
  const id = useId()
  const { form, error, set, save } = useEditorForm(
    () => eventFormStart(event, date, time),
    eventFormResult,
    EVENT_CLEARS,
    (fields) => {
      onSave(fields, event)
      onClose()
    },
  )
  return (
    <EditorShell
      noun="event"
      editing={!!event}
      color={priorityOf(form.priority).solid}
      onSubmit={save}
      onDelete={() => {
        if (event) onDelete(event)
      }}
      onClose={onClose}
    >
      <InputField
        label="Title"
        id={`${id}-title`}
        autoFocus
        placeholder="e.g. Google Online Assessment"
        value={form.title}
        onChange={(v) => set('title', v)}
      />
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <InputField
          label="Company (optional)"
          id={`${id}-company`}
          placeholder="e.g. Google"
          value={form.companyName}
          onChange={(v) => set('companyName', v)}
        />
        <Field label="Type" htmlFor={`${id}-type`}>
          <div className="relative">
            <select
              id={`${id}-type`}
              className={`${inputClass} appearance-none pr-8`}
              style={inputStyle}
              value={form.eventType}
              onChange={(e) => set('eventType', e.target.value)}
            >
              {EVENT_TYPES.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
            <ChevronDown
              size={14}
              aria-hidden
              className="pointer-events-none absolute top-1/2 right-3 -translate-y-1/2"
              style={{ color: 'var(--text-soft)' }}
            />
          </div>
        </Field>
      </div>
      <Field label="Priority">
        <PriorityPicker value={form.priority} onChange={(p) => set('priority', p)} />
      </Field>
      <DateTimeRow id={id} dateLabel="Date" timeLabel="Time" form={form} set={set} />
      <InputField
        label="Notes (optional)"
        id={`${id}-notes`}
        rows={3}
        placeholder="Anything you want to remember — topics, links, room, etc."
        value={form.description}
        onChange={(v) => set('description', v)}
      />
      <Field label="Remind me">
        <div className="flex flex-wrap gap-2" role="group" aria-label="Remind me">
          {REMINDER_CHOICES.map((choice) => {
            const on = form.reminders[choice.key]
            return (
              <button
                key={choice.key}
                type="button"
                aria-pressed={on}
                className="flex items-center gap-1.5 rounded-full border px-3 py-1"
                style={{
                  borderColor: on ? 'var(--blue)' : 'var(--line)',
                  background: on ? 'color-mix(in srgb, var(--blue) 12%, transparent)' : 'var(--surface)',
                  color: on ? 'var(--blue)' : 'var(--text-soft)',
                }}
                onClick={() => set('reminders', { ...form.reminders, [choice.key]: !on })}
              >
                {on && <Check size={12} />}
                <span className="text-xs font-medium">{choice.label}</span>
              </button>
            )
          })}
        </div>
      </Field>
      <ErrorLine text={error} />
    </EditorShell>
  )
}

export interface TaskEditorProps {
  task: CalendarTask | null
  onSave: (fields: Required<TaskFields>, task: CalendarTask | null) => void
  onDelete: (task: CalendarTask) => void
  onClose: () => void
}

const TASK_CLEARS = ['title'] as const

export function TaskEditor({ task, onSave, onDelete, onClose }: TaskEditorProps) {
  const id = useId()
  const { form, error, set, save } = useEditorForm(
    () => taskFormStart(task),
    taskFormResult,
    TASK_CLEARS,
    (fields) => {
      onSave(fields, task)
      onClose()
    },
  )
  return (
    <EditorShell
      noun="task"
      editing={!!task}
      color={priorityOf(form.priority).solid}
      onSubmit={save}
      onDelete={() => {
        if (task) onDelete(task)
      }}
      onClose={onClose}
    >
      <InputField
        label="Title"
        id={`${id}-title`}
        autoFocus
        placeholder="e.g. Solve 3 graph problems"
        value={form.title}
        onChange={(v) => set('title', v)}
      />
      <InputField
        label="Notes (optional)"
        id={`${id}-notes`}
        rows={3}
        value={form.description}
        onChange={(v) => set('description', v)}
      />
      <DateTimeRow id={id} dateLabel="Due date" timeLabel="Time (optional)" form={form} set={set} />
      <Field label="Priority">
        <PriorityPicker value={form.priority} onChange={(p) => set('priority', p)} />
      </Field>
      <ErrorLine text={error} />
    </EditorShell>
  )
}
