// The revision button of question, lecture and problem toolbars: one click records a revision; the
// second half opens the item's revision state, and from there the schedule editor.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react'
import { useDismiss } from '@/core/useDismiss'
import { createPortal } from 'react-dom'
import { Check, ChevronDown, RotateCcw } from 'lucide-react'
import { dueLabel, formatRevisionTime, nextPendingSlot, type RevisionItem } from './records'
import { RevisionScheduleEditor } from './RevisionScheduleEditor'
import { useRevisions } from './useRevisions'

export const REVISED_MS = 1400
export const DROPDOWN_WIDTH = 288
const EDGE = 12
const GAP = 8

export interface RevisionButtonProps {
  meta: RevisionItem
  /** Told true when the schedule editor opens and false when it closes. */
  onScheduleEditorOpenChange?: (open: boolean) => void
  /** Hosts pass more (such as `compact`); the button ignores it. */
  [ignored: string]: unknown
}

type Rect = Pick<DOMRect, 'top' | 'bottom' | 'right'>

/**
 * The dropdown's place: its right edge under the group's, clamped 12 px inside the window; 8 px
 * below the group, or above it when it does not fit below and there is more room above; then kept
 * 12 px from the window's top and bottom.
 */
export function revisionDropdownPlacement(group: Rect, height: number, win: { width: number; height: number }) {
  const width = Math.min(DROPDOWN_WIDTH, win.width - 2 * EDGE)
  const left = Math.min(Math.max(group.right - width, EDGE), win.width - width - EDGE)
  const below = win.height - group.bottom - GAP
  const above = group.top - GAP
  let top = group.bottom + GAP
  if (height > below - EDGE && above > below) top = group.top - GAP - height
  top = Math.max(EDGE, Math.min(top, win.height - height - EDGE))
  return { top, left, width }
}

const PURPLE_TINT = (pct: number) => `color-mix(in srgb, var(--purple) ${pct}%, transparent)`

export function RevisionButton({ meta, onScheduleEditorOpenChange }: RevisionButtonProps) {
  const { getRevision, markRevised, undoRevision } = useRevisions()
  const record = getRevision(meta.section, meta.slug)
  const tracked = record !== null
  const count = record?.totalRevisions ?? 0
  const [revised, setRevised] = useState(false)
  const [open, setOpen] = useState(false)
  const [editing, setEditing] = useState(false)
  const [place, setPlace] = useState<{ top: number; left: number; width: number } | null>(null)
  const inFlight = useRef(false)
  const revisedTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  const groupRef = useRef<HTMLDivElement>(null)
  const dropRef = useRef<HTMLDivElement>(null)

  useEffect(
    () => () => {
      if (revisedTimer.current !== null) clearTimeout(revisedTimer.current)
    },
    [],
  )

  const revise = async () => {
    if (inFlight.current) return
    inFlight.current = true
    try {
      await markRevised(meta)
    } finally {
      inFlight.current = false
    }
    setRevised(true)
    if (revisedTimer.current !== null) clearTimeout(revisedTimer.current)
    revisedTimer.current = setTimeout(() => {
      revisedTimer.current = null
      setRevised(false)
    }, REVISED_MS)
  }

  const setEditor = (value: boolean) => {
    setEditing(value)
    onScheduleEditorOpenChange?.(value)
  }

  const measure = useCallback(() => {
    const group = groupRef.current?.getBoundingClientRect()
    const drop = dropRef.current
    if (!group || !drop) return
    setPlace(
      revisionDropdownPlacement(group, drop.offsetHeight, { width: window.innerWidth, height: window.innerHeight }),
    )
  }, [])

  // Until measured and placed the dropdown is invisible and inert.
  useLayoutEffect(() => {
    if (open) measure()
  }, [open, measure, record])

  const toggle = () => {
    if (!open) setPlace(null)
    setOpen(!open)
  }

  useDismiss(
    open,
    (target) => !!(groupRef.current?.contains(target) || dropRef.current?.contains(target)),
    () => setOpen(false),
    measure,
  )

  const accent = tracked ? 'var(--purple)' : 'var(--text-soft)'
  const half = {
    borderColor: tracked ? 'var(--purple)' : 'var(--line)',
    color: accent,
    background: tracked ? PURPLE_TINT(12) : 'var(--surface)',
  }
  const next = record ? nextPendingSlot(record) : null
  const recent = (record?.history ?? []).slice(-5).reverse()

  return (
    <>
      <div ref={groupRef} className="inline-flex shrink-0 items-stretch" data-tracked={tracked}>
        <button
          type="button"
          title="Record a revision now"
          className="flex h-9 items-center gap-1.5 rounded-l-lg border px-2.5"
          style={half}
          onClick={() => void revise()}
        >
          {revised ? <Check size={15} /> : <RotateCcw size={15} />}
          <span className="hidden text-sm font-medium sm:inline">{revised ? 'Revised!' : 'Mark revised'}</span>
          {count > 0 && (
            <span
              data-testid="revision-count"
              className="rounded-full px-1.5 text-[10px] font-bold leading-4"
              style={{ background: PURPLE_TINT(20), color: 'var(--purple)' }}
            >
              {count}
            </span>
          )}
        </button>
        <button
          type="button"
          title="Revision details & schedule"
          aria-label="Revision details"
          aria-haspopup="dialog"
          aria-expanded={open}
          className="-ml-px flex h-9 w-8 items-center justify-center rounded-r-lg border"
          style={{ ...half, background: open ? PURPLE_TINT(16) : half.background }}
          onClick={toggle}
        >
          <ChevronDown size={14} />
        </button>
      </div>
      {open &&
        createPortal(
          <div
            ref={dropRef}
            role="dialog"
            aria-label="Revision tracking"
            inert={place === null}
            className="dropdown-pop fixed rounded-xl border p-3 text-sm"
            style={{
              top: place?.top ?? 0,
              left: place?.left ?? 0,
              width: place?.width ?? Math.min(DROPDOWN_WIDTH, window.innerWidth - 2 * EDGE),
              visibility: place ? 'visible' : 'hidden',
              zIndex: 9999,
              background: 'var(--surface)',
              borderColor: 'var(--line)',
              color: 'var(--ink)',
            }}
          >
            <div className="font-display font-semibold">Revision tracking</div>
            <div className="mt-2 grid grid-cols-2 gap-2">
              <div className="rounded-lg p-2" style={{ background: 'var(--surface-2)' }}>
                <div className="text-base font-bold">{count}</div>
                <div className="text-[11px]" style={{ color: 'var(--text-soft)' }}>
                  total revisions
                </div>
              </div>
              <div className="rounded-lg p-2" style={{ background: 'var(--surface-2)' }}>
                <div className="truncate text-xs font-semibold leading-6">
                  {record?.lastRevisedAt ? formatRevisionTime(record.lastRevisedAt) : 'Never'}
                </div>
                <div className="text-[11px]" style={{ color: 'var(--text-soft)' }}>
                  last revised
                </div>
              </div>
            </div>
            {next && (
              <div className="mt-2 text-xs" style={{ color: 'var(--text-soft)' }}>
                Next: <span style={{ color: 'var(--ink)', fontWeight: 600 }}>{dueLabel(next.dueAt)}</span>
              </div>
            )}
            {recent.length > 0 && (
              <div className="mt-3">
                <div
                  className="text-[11px] font-semibold uppercase tracking-wide"
                  style={{ color: 'var(--text-soft)' }}
                >
                  Recent history
                </div>
                <ul className="mt-1 flex flex-col gap-0.5 text-xs">
                  {recent.map((entry, i) => (
                    <li key={`${entry.at}-${i}`} className="truncate">
                      {formatRevisionTime(entry.at)}
                      {entry.note ? ` — ${entry.note}` : ''}
                    </li>
                  ))}
                </ul>
              </div>
            )}
            <div className="mt-3 flex flex-col gap-1 border-t pt-2" style={{ borderColor: 'var(--line)' }}>
              <button type="button" className="dd-item rounded-md px-2 py-1.5 text-left" onClick={() => void revise()}>
                Mark as revised now
              </button>
              {count > 0 && (
                <button
                  type="button"
                  className="dd-item rounded-md px-2 py-1.5 text-left"
                  onClick={() => void undoRevision(meta.section, meta.slug)}
                >
                  Undo last revision
                </button>
              )}
              <button
                type="button"
                className="dd-item rounded-md px-2 py-1.5 text-left"
                onClick={() => {
                  setOpen(false)
                  setEditor(true)
                }}
              >
                Configure schedule
              </button>
            </div>
          </div>,
          document.body,
        )}
      {editing && (
        <RevisionScheduleEditor section={meta.section} slug={meta.slug} meta={meta} onClose={() => setEditor(false)} />
      )}
    </>
  )
}
