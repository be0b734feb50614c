// The header's small square buttons, and the question walk every problem page shares: previous,
// next and the jump drawer's opener.
import type { ReactNode } from 'react'
import { ChevronLeft, ChevronRight, ListOrdered } from 'lucide-react'

export function IconButton({
  title,
  disabled,
  onClick,
  children,
}: {
  title: string
  disabled?: boolean
  onClick: () => void
  children: ReactNode
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className="inline-flex h-8 w-8 items-center justify-center rounded-lg border border-[var(--line)] text-[var(--text-h)] disabled:cursor-not-allowed disabled:opacity-40"
    >
      {children}
    </button>
  )
}

interface Neighbour {
  slug: string
  title: string
}

export function QuestionNav({
  previous,
  next,
  open,
  onJump,
}: {
  previous: Neighbour | null
  next: Neighbour | null
  open: (slug: string) => void
  onJump: () => void
}) {
  return (
    <>
      <IconButton
        title={previous ? `Previous: ${previous.title}` : 'No previous question'}
        disabled={!previous}
        onClick={() => previous && open(previous.slug)}
      >
        <ChevronLeft size={16} />
      </IconButton>
      <IconButton
        title={next ? `Next: ${next.title}` : 'No next question'}
        disabled={!next}
        onClick={() => next && open(next.slug)}
      >
        <ChevronRight size={16} />
      </IconButton>
      <IconButton title="Jump to any question" onClick={onJump}>
        <ListOrdered size={16} />
      </IconButton>
    </>
  )
}
