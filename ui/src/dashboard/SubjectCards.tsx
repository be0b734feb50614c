import { useState } from 'react'
import { Link } from 'react-router'
import { ArrowRight } from 'lucide-react'
import { parsePercentInput, type ActiveSubject } from './figures'

interface Editing {
  key: string
  text: string
}

export function SubjectCards({
  active,
  onSave,
}: {
  active: readonly ActiveSubject[]
  onSave: (progressKey: string, value: number) => void
}) {
  // one subject at a time; the editor closes whether or not the text was a number
  const [editing, setEditing] = useState<Editing | null>(null)
  const save = () => {
    if (!editing) return
    const value = parsePercentInput(editing.text)
    if (value !== null) onSave(editing.key, value)
    setEditing(null)
  }

  return (
    <section>
      <header className="mb-3 flex items-center justify-between">
        <h2 className="text-base font-semibold" style={{ color: 'var(--ink)' }}>
          Active Subjects
        </h2>
        <Link to="/subjects" className="text-xs font-semibold" style={{ color: 'var(--blue)' }}>
          View all
        </Link>
      </header>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 md:grid-cols-3 xl:grid-cols-5">
        {active.map(({ subject, progress, line }) => {
          const Icon = subject.icon
          const key = subject.progressKey || subject.name
          const open = editing?.key === key
          return (
            <article
              key={subject.id}
              className="subject-card flex flex-col gap-3 rounded-2xl border p-4"
              style={{ background: 'var(--bg)', borderColor: 'var(--line)' }}
            >
              <span
                className="subject-card__icon flex h-9 w-9 items-center justify-center rounded-xl"
                style={{ background: 'color-mix(in srgb, var(--blue) 12%, transparent)', color: 'var(--blue)' }}
              >
                <Icon size={18} aria-hidden />
              </span>
              <div>
                <h3 className="truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
                  {subject.name}
                </h3>
                <p className="text-xs" style={{ color: 'var(--text-soft)' }}>
                  {line}
                </p>
              </div>
              <div className="flex items-center justify-between text-xs">
                <span style={{ color: 'var(--text-soft)' }}>Progress</span>
                {open ? (
                  <form
                    className="flex items-center gap-1"
                    onSubmit={(e) => {
                      e.preventDefault()
                      save()
                    }}
                  >
                    <input
                      type="number"
                      min={0}
                      max={100}
                      autoFocus
                      aria-label={`${subject.name} progress`}
                      value={editing.text}
                      onChange={(e) => setEditing({ key, text: e.target.value })}
                      onBlur={save}
                      className="w-14 rounded border px-1 py-0.5 font-mono"
                      style={{ borderColor: 'var(--line)', background: 'var(--surface)', color: 'var(--ink)' }}
                    />
                    <button
                      type="submit"
                      onMouseDown={(e) => e.preventDefault()}
                      className="rounded px-1.5 py-0.5 font-semibold text-white"
                      style={{ background: 'var(--blue-fill)' }}
                    >
                      Save
                    </button>
                  </form>
                ) : (
                  <button
                    type="button"
                    title="Click to update your progress"
                    onClick={() => setEditing({ key, text: String(progress) })}
                    className="font-mono font-semibold"
                    style={{ color: progress === 0 ? 'var(--text-soft)' : 'var(--ink)' }}
                  >
                    {`${progress}%`}
                  </button>
                )}
              </div>
              <div
                className="subject-card__track h-1.5 overflow-hidden rounded-full"
                style={{ background: 'var(--line)' }}
              >
                <div
                  className="subject-card__fill h-full rounded-full"
                  style={{ width: `${Math.min(100, progress)}%`, background: 'var(--blue)' }}
                />
              </div>
              <Link
                to={subject.path}
                className="subject-card__cta inline-flex items-center gap-1 text-xs font-semibold"
                style={{ color: 'var(--blue)' }}
              >
                Continue
                <ArrowRight size={12} aria-hidden />
              </Link>
            </article>
          )
        })}
      </div>
    </section>
  )
}
