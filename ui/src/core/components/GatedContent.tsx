import { Eye, EyeOff, Lock } from 'lucide-react'
import type { ReactNode } from 'react'

const BLURBS: Record<string, string> = {
  solution: 'The full approach and reference code are hidden so you can try it first.',
  editorial: 'A deeper write-up with intuition, trade-offs and complexity analysis.',
}

/** Content kept behind a card until the user asks to see it. */
export function GatedContent({
  label,
  shown,
  onShow,
  onHide,
  blurb,
  children,
}: {
  label: string
  shown: boolean
  onShow: () => void
  onHide: () => void
  blurb?: string
  children: ReactNode
}) {
  if (!shown)
    return (
      <div className="flex flex-col items-center gap-3 rounded-xl border border-dashed border-[var(--line-strong)] px-6 py-10 text-center">
        <Lock size={22} className="text-[var(--text-soft)]" aria-hidden />
        <p className="font-semibold text-[var(--text-h)]">The {label} is hidden</p>
        <p className="max-w-md text-sm">{blurb ?? BLURBS[label] ?? ''}</p>
        <button
          type="button"
          onClick={onShow}
          className="flex items-center gap-2 rounded-lg bg-[var(--blue-fill)] px-3 py-2 text-sm font-medium text-white"
        >
          <Eye size={15} aria-hidden /> Show {label}
        </button>
      </div>
    )
  return (
    <div className="flex flex-col gap-3">
      <button
        type="button"
        onClick={onHide}
        className="flex items-center gap-2 self-end rounded-lg border border-[var(--line)] px-3 py-1.5 text-xs"
      >
        <EyeOff size={14} aria-hidden /> Hide {label}
      </button>
      {children}
    </div>
  )
}
