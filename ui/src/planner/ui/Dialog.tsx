// The planner's dialogs: the shared modal frame with a heading row, a close button, and Escape and
// the backdrop closing it.

import { type ReactNode } from 'react'
import { X } from 'lucide-react'
import { Modal } from '@/core/components/Modal'
import { useShortcuts } from '@/core/shortcuts'

export interface DialogProps {
  label: string
  heading: ReactNode
  subheading?: ReactNode
  onClose: () => void
  maxWidth?: string
  maxHeight?: string
  children: ReactNode
  footer?: ReactNode
}

export function Dialog({
  label,
  heading,
  subheading,
  onClose,
  maxWidth = '32rem',
  maxHeight = '44rem',
  children,
  footer,
}: DialogProps) {
  useShortcuts([{ keys: 'Escape', anyModifiers: true, run: () => onClose(), typing: true }])
  return (
    <Modal label={label} onBackdrop={onClose} maxWidth={maxWidth} maxHeight={maxHeight}>
      <div className="flex items-start gap-3 border-b px-5 py-4" style={{ borderColor: 'var(--line)' }}>
        <div className="min-w-0 flex-1">
          <h2 className="font-display text-base font-semibold" style={{ color: 'var(--ink)' }}>
            {heading}
          </h2>
          {subheading && (
            <div className="mt-0.5 truncate text-xs" style={{ color: 'var(--text-soft)' }}>
              {subheading}
            </div>
          )}
        </div>
        <button type="button" className="modal-close-btn" title="Close" aria-label="Close" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
      {footer && (
        <div className="flex items-center gap-2 border-t px-5 py-3" style={{ borderColor: 'var(--line)' }}>
          {footer}
        </div>
      )}
    </Modal>
  )
}

/** Field label and control in one column; `htmlFor` ties the label to the control. */
export function Field({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={htmlFor} className="text-xs font-semibold" style={{ color: 'var(--text-soft)' }}>
        {label}
      </label>
      {children}
    </div>
  )
}

export const inputClass = 'w-full rounded-lg border px-3 py-2 text-sm outline-none focus:border-[var(--blue)]'
export const inputStyle = { background: 'var(--surface)', borderColor: 'var(--line)', color: 'var(--ink)' } as const
