/**
 * The underlying text of a failure, folded away under "Details". `onToggle` hears the disclosure open
 * and close, for a message that would otherwise go away while it is being read.
 */
export function FailureDetails({ details, onToggle }: { details: string | null; onToggle?: (open: boolean) => void }) {
  if (!details) return null
  return (
    <details
      className="mt-2 text-xs"
      style={{ color: 'var(--text-soft)' }}
      onToggle={onToggle && ((e) => onToggle(e.currentTarget.open))}
    >
      <summary className="cursor-pointer select-none">Details</summary>
      <div className="mt-1 break-words font-mono" style={{ color: 'var(--ink)' }}>
        {details}
      </div>
    </details>
  )
}
