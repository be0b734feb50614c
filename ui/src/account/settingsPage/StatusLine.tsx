import { CircleAlert, CircleCheck } from 'lucide-react'
import { FailureDetails } from '@/core/components/FailureDetails'

export interface Status {
  type: 'ok' | 'err'
  text: string
  /** The underlying text of a failure, folded away under the line. */
  details?: string | null
}

const RED = 'var(--red)'

/** One line of outcome under a section: a check in green, or an alert in red. */
export function StatusLine({ status }: { status: Status | null }) {
  if (!status) return null
  const ok = status.type === 'ok'
  const Icon = ok ? CircleCheck : CircleAlert
  return (
    <div role="status">
      <p className="flex items-center gap-1.5 text-xs font-medium" style={{ color: ok ? 'var(--green)' : RED }}>
        <Icon size={14} className="shrink-0" />
        <span>{status.text}</span>
      </p>
      <FailureDetails details={status.details ?? null} />
    </div>
  )
}
