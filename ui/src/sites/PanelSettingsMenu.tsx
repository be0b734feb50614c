// The problem workspace's settings button: where the problem panel sits, how the embedded page is
// coloured, and a way out to a separate window.

import { Check, ExternalLink, SlidersHorizontal } from 'lucide-react'
import { useEffect, useRef, useState } from 'react'
import { useShortcuts } from '@/core/shortcuts'

export type PanelDock = 'left' | 'bottom' | 'right' | 'hidden'
export type ViewerTheme = 'light' | 'dark' | 'sync'

export const DOCK_CHOICES: { id: PanelDock; label: string }[] = [
  { id: 'left', label: 'Dock problem left' },
  { id: 'bottom', label: 'Dock problem bottom' },
  { id: 'right', label: 'Dock problem right' },
  { id: 'hidden', label: 'Hide problem panel' },
]
export const THEME_CHOICES: { id: ViewerTheme; label: string }[] = [
  { id: 'light', label: 'Light problem viewer' },
  { id: 'dark', label: 'Dark problem viewer' },
  { id: 'sync', label: 'Match the app theme' },
]

export interface PanelSettingsMenuProps {
  dock: PanelDock
  onDock: (dock: PanelDock) => void
  theme: ViewerTheme
  onTheme: (theme: ViewerTheme) => void
  /** Without a problem address there is nothing to open. */
  canOpenExternally: boolean
  onOpenExternally: () => void
  /** Told when the menu opens and closes (the native panel must not cover it). */
  onOpenChange?: (open: boolean) => void
}

export function PanelSettingsMenu({
  dock,
  onDock,
  theme,
  onTheme,
  canOpenExternally,
  onOpenExternally,
  onOpenChange,
}: PanelSettingsMenuProps) {
  const [open, setOpen] = useState(false)
  const box = useRef<HTMLDivElement | null>(null)
  const reported = useRef(onOpenChange)
  useEffect(() => {
    reported.current = onOpenChange
  })
  useEffect(() => reported.current?.(open), [open])

  useEffect(() => {
    if (!open) return
    const onPress = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => {
      document.removeEventListener('mousedown', onPress)
    }
  }, [open])
  useShortcuts(
    [{ keys: 'Escape', anyModifiers: true, run: () => setOpen(false), typing: true, preventDefault: false }],
    { enabled: open },
  )

  const item = (label: string, selected: boolean, onClick: () => void) => (
    <button
      key={label}
      type="button"
      role="menuitemradio"
      aria-checked={selected}
      onClick={onClick}
      className="flex w-full items-center justify-between gap-3 rounded-md px-2.5 py-1.5 text-left text-sm hover:bg-[var(--active)]"
    >
      {label}
      {selected && <Check size={14} className="text-[var(--blue)]" aria-hidden />}
    </button>
  )
  const heading = (text: string) => (
    <p className="px-2.5 pt-2 pb-1 text-[11px] font-semibold tracking-wide text-[var(--text-soft)] uppercase">{text}</p>
  )

  return (
    <div ref={box} className="relative">
      <button
        type="button"
        title="Problem panel & viewer settings"
        aria-label="Problem panel & viewer settings"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className={`flex h-8 w-8 items-center justify-center rounded-lg border border-[var(--line)] ${open ? 'bg-[var(--active)]' : ''}`}
      >
        <SlidersHorizontal size={15} aria-hidden />
      </button>
      {open && (
        <div
          role="menu"
          aria-label="Problem panel & viewer settings"
          className="absolute top-full left-1/2 z-50 mt-1 w-60 -translate-x-1/2 rounded-xl border border-[var(--line)] bg-[var(--surface)] p-1 shadow-lg"
        >
          {heading('Problem panel')}
          {DOCK_CHOICES.map((d) => item(d.label, dock === d.id, () => onDock(d.id)))}
          {heading('Reading theme')}
          {THEME_CHOICES.map((t) => item(t.label, theme === t.id, () => onTheme(t.id)))}
          <div className="my-1 h-px bg-[var(--line)]" />
          <button
            type="button"
            role="menuitem"
            disabled={!canOpenExternally}
            onClick={() => {
              onOpenExternally()
              setOpen(false)
            }}
            className="flex w-full items-center rounded-md px-2.5 py-1.5 text-left text-sm hover:bg-[var(--active)] disabled:opacity-50"
          >
            <ExternalLink size={14} aria-hidden /> Open in separate window
          </button>
        </div>
      )}
    </div>
  )
}
