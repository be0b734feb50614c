// The frame shared by the dialogs (update, changelog, the planner's editors): a dimmed, blurred
// backdrop over the whole window (rendered into the document body, above everything) holding one
// panel.

import type { ReactNode } from 'react'
import { createPortal } from 'react-dom'

export interface ModalProps {
  label: string
  /** Called for a click on the backdrop itself, never for one inside the panel. */
  onBackdrop?: () => void
  /** Upper bound of the panel's height, e.g. "40rem". */
  maxHeight: string
  /** Upper bound of the panel's width; "32rem" unless given. */
  maxWidth?: string
  children: ReactNode
}

export function Modal({ label, onBackdrop, maxHeight, maxWidth = '32rem', children }: ModalProps) {
  return createPortal(
    <div
      className="quarn-modal-backdrop"
      data-testid="modal-backdrop"
      onClick={(e) => {
        if (e.target === e.currentTarget) onBackdrop?.()
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="ai-chat-panel flex w-full flex-col overflow-hidden"
        style={{ maxWidth, maxHeight: `min(${maxHeight}, calc(100vh - 48px))` }}
      >
        {children}
      </div>
    </div>,
    document.body,
  )
}
