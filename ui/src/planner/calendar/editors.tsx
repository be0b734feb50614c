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

export interface EventEditorProps {
  event: CalendarEvent | null
  date?: string
  time?: string
  onSave: (fields: Required<EventFields>, event: CalendarEvent | null) => void
  onDelete: (event: CalendarEvent) => void
  onClose: () => void
}

export function EventEditor({ event, date, time, onSave, onDelete, onClose }: EventEditorProps) {
  const id = useId()
  const [form, setForm] = useState(() => eventFormStart(event, date, time))
  const [error, setError] = useState('')
  const set = <K extends keyof EventForm>(key: K, value: EventForm[K]) => {
    setForm((f) => ({ ...f, [key]: value }))
    if (key === 'title' || key === 'date') setError('')
  }
  const save = () => {
    const result = eventFormResult(form)
    if ('error' in result) return setError(result.error)
    onSave(result.fields, event)
    onClose()
  }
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
      <Field label="Title" htmlFor={`${id}-title`}>
        <input
          id={`${id}-title`}
          autoFocus
          className={inputClass}
          style={inputStyle}
          placeholder="e.g. Google Online Assessment"
          value={form.title}
          onChange={(e) => set('title', e.target.value)}
        />
      </Field>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
        <Field label="Company (optional)" htmlFor={`${id}-company`}>
          <input
            id={`${id}-company`}
            className={inputClass}
            style={inputStyle}
            placeholder="e.g. Google"
            value={form.companyName}
            onChange={(e) => set('companyName', e.target.value)}
          />
        </Field>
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
      <div className="grid grid-cols-2 gap-4">
        <Field label="Date" htmlFor={`${id}-date`}>
          <input
            id={`${id}-date`}
            type="date"
            className={inputClass}
            style={inputStyle}
            value={form.date}
            onChange={(e) => set('date', e.target.value)}
          />
        </Field>
        <Field label="Time" htmlFor={`${id}-time`}>
          <input
            id={`${id}-time`}
            type="time"
            className={inputClass}
            style={inputStyle}
            value={form.time}
            onChange={(e) => set('time', e.target.value)}
          />
        </Field>
      </div>
      <Field label="Notes (optional)" htmlFor={`${id}-notes`}>
        <textarea
          id={`${id}-notes`}
          rows={3}
          className={inputClass}
          style={inputStyle}
          placeholder="Anything you want to remember — topics, links, room, etc."
          value={form.description}
          onChange={(e) => set('description', e.target.value)}
        />
      </Field>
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

export function TaskEditor({ task, onSave, onDelete, onClose }: TaskEditorProps) {
  const id = useId()
  const [form, setForm] = useState(() => taskFormStart(task))
  const [error, setError] = useState('')
  const set = <K extends keyof TaskForm>(key: K, value: TaskForm[K]) => {
    setForm((f) => ({ ...f, [key]: value }))
    if (key === 'title') setError('')
  }
  const save = () => {
    const result = taskFormResult(form)
    if ('error' in result) return setError(result.error)
    onSave(result.fields, task)
    onClose()
  }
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
      <Field label="Title" htmlFor={`${id}-title`}>
        <input
          id={`${id}-title`}
          autoFocus
          className={inputClass}
          style={inputStyle}
          placeholder="e.g. Solve 3 graph problems"
          value={form.title}
          onChange={(e) => set('title', e.target.value)}
        />
      </Field>
      <Field label="Notes (optional)" htmlFor={`${id}-notes`}>
        <textarea
          id={`${id}-notes`}
          rows={3}
          className={inputClass}
          style={inputStyle}
          value={form.description}
          onChange={(e) => set('description', e.target.value)}
        />
      </Field>
      <div className="grid grid-cols-2 gap-4">
        <Field label="Due date" htmlFor={`${id}-date`}>
          <input
            id={`${id}-date`}
            type="date"
            className={inputClass}
            style={inputStyle}
            value={form.date}
            onChange={(e) => set('date', e.target.value)}
          />
        </Field>
        <Field label="Time (optional)" htmlFor={`${id}-time`}>
          <input
            id={`${id}-time`}
            type="time"
            className={inputClass}
            style={inputStyle}
            value={form.time}
            onChange={(e) => set('time', e.target.value)}
          />
        </Field>
      </div>
      <Field label="Priority">
        <PriorityPicker value={form.priority} onChange={(p) => set('priority', p)} />
      </Field>
      <ErrorLine text={error} />
    </EditorShell>
  )
}
