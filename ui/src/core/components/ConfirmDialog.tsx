import { useEffect, useRef } from 'react'
import { CircleHelp, TriangleAlert } from 'lucide-react'
import { useShortcuts } from '@/core/shortcuts'

export interface ConfirmDialogProps {
  open: boolean
  title: string
  description?: string
  confirmLabel?: string
  cancelLabel?: string
  danger?: boolean
  onConfirm: () => void
  onCancel: () => void
}

export default function ConfirmDialog({
  open,
  title,
  description,
  confirmLabel = 'Confirm',
  cancelLabel = 'Cancel',
  danger = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const confirmRef = useRef<HTMLButtonElement>(null)
  useEffect(() => {
    if (open) confirmRef.current?.focus()
  }, [open])
  // Enter confirms wherever the focus is, even on the cancel button.
  useShortcuts(
    [
      { keys: 'Escape', anyModifiers: true, run: () => onCancel(), typing: true },
      { keys: 'Enter', anyModifiers: true, run: () => onConfirm(), typing: true },
    ],
    { enabled: open },
  )

  if (!open) return null
  const accent = danger ? '#ef4444' : 'var(--blue)'
  const Icon = danger ? TriangleAlert : CircleHelp
  return (
    <div
      className="fixed inset-0 z-[1000] flex items-center justify-center p-4"
      style={{ background: 'color-mix(in srgb, var(--paper) 80%, black)' }}
      onClick={onCancel}
      data-testid="confirm-backdrop"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="w-full max-w-sm rounded-2xl border p-6"
        style={{ background: 'var(--surface)', borderColor: 'var(--line)', boxShadow: '0 20px 60px rgba(0,0,0,.3)' }}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex flex-col items-center text-center">
          <span
            className="mb-3 flex h-11 w-11 items-center justify-center rounded-xl"
            style={{ background: `color-mix(in srgb, ${accent} 14%, transparent)`, color: accent }}
          >
            <Icon size={22} />
          </span>
          <h2 className="text-base font-semibold">{title}</h2>
          {description && (
            <p className="mt-1.5 text-sm" style={{ color: 'var(--text-soft)' }}>
              {description}
            </p>
          )}
        </div>
        <div className="mt-6 flex justify-end gap-2">
          <button
            type="button"
            className="rounded-lg border px-4 py-2 text-sm font-medium"
            style={{ borderColor: 'var(--line)', color: 'var(--ink)', background: 'var(--surface)' }}
            onClick={onCancel}
          >
            {cancelLabel}
          </button>
          <button
            ref={confirmRef}
            type="button"
            className="rounded-lg px-4 py-2 text-sm font-semibold text-white"
            style={{ background: danger ? 'var(--red-fill)' : 'var(--blue-fill)' }}
            onClick={onConfirm}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  )
}
