// The controls of the notes' ways in and out: the tab bar's version button and export menu, and
// the import buttons under the explorer.

import { useEffect, useRef, useState } from 'react'
import { Download, FileUp, FolderUp, History } from 'lucide-react'
import { useShortcuts } from '@/core/shortcuts'
import { IMPORT_ACCEPT, type PickedFile } from './notesExport'

const tabButton = 'flex items-center gap-1 whitespace-nowrap rounded px-1.5 py-1 text-xs hover:bg-[var(--surface-2)]'

export function VersionHistoryButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" title="Version history" aria-label="Version history" className={tabButton} onClick={onClick}>
      <History size={14} />
    </button>
  )
}

export type ExportKind = 'md' | 'html' | 'pdf'

export function ExportMenu({ note, onExport }: { note: boolean; onExport: (kind: ExportKind) => void }) {
  // The tab bar scrolls sideways and would clip the menu: it is placed against the window.
  const [open, setOpen] = useState<{ top: number; right: number } | null>(null)
  const box = useRef<HTMLDivElement>(null)
  useEffect(() => {
    if (!open) return
    const away = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(null)
    }
    window.addEventListener('pointerdown', away)
    return () => window.removeEventListener('pointerdown', away)
  }, [open])
  useShortcuts(
    [{ keys: 'Escape', anyModifiers: true, typing: true, preventDefault: false, run: () => setOpen(null) }],
    {
      enabled: !!open,
    },
  )
  const items: [ExportKind, string][] = [
    ['md', 'Markdown (.md)'],
    ...(note
      ? ([
          ['html', 'Standalone HTML'],
          ['pdf', 'PDF (print dialog)'],
        ] as [ExportKind, string][])
      : []),
  ]
  return (
    <div ref={box} className="relative">
      <button
        type="button"
        title="Export"
        aria-label="Export"
        aria-haspopup="menu"
        aria-expanded={!!open}
        className={tabButton}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect()
          setOpen((o) => (o ? null : { top: r.bottom + 4, right: window.innerWidth - r.right }))
        }}
      >
        <Download size={14} />
      </button>
      {open && (
        <div
          role="menu"
          style={{ position: 'fixed', top: open.top, right: open.right }}
          className="z-40 w-48 rounded-lg border border-[var(--line)] bg-[var(--surface)] p-1 text-sm shadow-lg"
        >
          {items.map(([kind, label]) => (
            <button
              key={kind}
              type="button"
              role="menuitem"
              className="block w-full rounded px-2 py-1.5 text-left hover:bg-[var(--surface-2)]"
              onClick={() => {
                setOpen(null)
                onExport(kind)
              }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  )
}

// WebKit's own dialog opens files only; the shell answers a picker of this type with a folder chooser.
const folderPicker = { webkitdirectory: '', accept: 'inode/directory' } as Record<string, string>

export function ImportButtons({ onFiles }: { onFiles: (files: PickedFile[]) => void }) {
  const files = useRef<HTMLInputElement>(null)
  const folder = useRef<HTMLInputElement>(null)
  const picked = (input: HTMLInputElement) => {
    const list = Array.from(input.files ?? [])
    // the same file can be picked again
    input.value = ''
    onFiles(list)
  }
  const button =
    'flex min-w-0 flex-1 items-center justify-center gap-1 whitespace-nowrap rounded border border-[var(--line)] px-1.5 py-1 text-xs hover:bg-[var(--surface-2)]'
  return (
    <div className="flex gap-1 border-t border-[var(--line)] p-2" data-testid="notes-import">
      <button type="button" className={button} onClick={() => files.current?.click()}>
        <FileUp size={13} className="shrink-0" /> Import files
      </button>
      <button type="button" className={button} onClick={() => folder.current?.click()}>
        <FolderUp size={13} className="shrink-0" /> Import folder
      </button>
      <input
        ref={files}
        type="file"
        multiple
        accept={IMPORT_ACCEPT}
        hidden
        data-testid="import-files-input"
        onChange={(e) => picked(e.currentTarget)}
      />
      <input
        ref={folder}
        type="file"
        multiple
        {...folderPicker}
        hidden
        data-testid="import-folder-input"
        onChange={(e) => picked(e.currentTarget)}
      />
    </div>
  )
}
