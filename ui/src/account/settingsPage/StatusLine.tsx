import { CircleAlert, CircleCheck } from 'lucide-react'

export interface Status {
  type: 'ok' | 'err'
  text: string
}

const RED = '#D14343'

/** One line of outcome under a section: a check in green, or an alert in red. */
export function StatusLine({ status }: { status: Status | null }) {
  if (!status) return null
  const ok = status.type === 'ok'
  const Icon = ok ? CircleCheck : CircleAlert
  return (
    <p
      className="flex items-center gap-1.5 text-xs font-medium"
      role="status"
      style={{ color: ok ? 'var(--green)' : RED }}
    >
      <Icon size={14} className="shrink-0" />
      <span>{status.text}</span>
    </p>
  )
}
