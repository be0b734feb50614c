// The tab bar of the open documents, with the save status and the active document's version and
// export buttons.

import { FileText, LayoutDashboard, X } from 'lucide-react'
import { ExportMenu, VersionHistoryButton, type ExportKind } from './NotesIoControls'
import type { SaveStatus } from './openDocs'
import * as un from './userNotes'

const STATUS_TEXT: Record<SaveStatus, string> = { saved: 'Saved', saving: 'Saving…', unsaved: 'Unsaved' }

export interface NoteTabsProps {
  /** The open documents, in tab order. */
  tabs: string[]
  active: string | null
  dirty: Set<string>
  status: SaveStatus
  onOpen: (path: string) => void
  onClose: (path: string) => void
  onHistory: () => void
  onExport: (kind: ExportKind) => void
}

export function NoteTabs({ tabs, active, dirty, status, onOpen, onClose, onHistory, onExport }: NoteTabsProps) {
  const activeIsNote = !!active && !un.isCanvas(active)
  return (
    <div className="flex items-center gap-1 overflow-x-auto border-b border-[var(--border)] px-2">
      {/* A tab holds no other control: from the keyboard a focused tab opens with Enter or Space and
          closes with Delete, and its cross is the pointer's way to close it. */}
      <div role="tablist" aria-label="Open notes" className="flex items-center gap-1">
        {tabs.map((t) => (
          <div
            key={t}
            role="tab"
            tabIndex={0}
            aria-selected={t === active}
            aria-keyshortcuts="Delete"
            className={`flex items-center gap-1 rounded-t px-2 py-1 text-sm ${t === active ? 'bg-[var(--surface-2)] font-medium' : 'opacity-80'}`}
            onClick={() => onOpen(t)}
            onAuxClick={(e) => e.button === 1 && onClose(t)}
            onKeyDown={(e) => {
              if (e.target !== e.currentTarget) return
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault()
                onOpen(t)
              } else if (e.key === 'Delete') {
                e.preventDefault()
                onClose(t)
              }
            }}
          >
            {un.isCanvas(t) ? <LayoutDashboard size={13} /> : <FileText size={13} />}
            <span className="max-w-[12rem] truncate">{un.displayName(t)}</span>
            {dirty.has(t) && <span className="h-1.5 w-1.5 rounded-full bg-[var(--accent)]" />}
            <span
              aria-hidden
              title="Close tab"
              className="rounded p-0.5 hover:bg-[var(--surface)]"
              onClick={(e) => {
                e.stopPropagation()
                onClose(t)
              }}
            >
              <X size={12} />
            </span>
          </div>
        ))}
      </div>
      <span className="ml-auto whitespace-nowrap px-2 text-xs opacity-70" data-testid="save-status">
        {active ? STATUS_TEXT[status] : ''}
      </span>
      {activeIsNote && <VersionHistoryButton onClick={onHistory} />}
      {active && <ExportMenu note={activeIsNote} onExport={onExport} />}
    </div>
  )
}
