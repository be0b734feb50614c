/** The underlying text of a failure, folded away under "Details". */
export function FailureDetails({ details }: { details: string | null }) {
  if (!details) return null
  return (
    <details className="mt-2 text-xs" style={{ color: 'var(--text-soft)' }}>
      <summary className="cursor-pointer select-none">Details</summary>
      <div className="mt-1 break-words font-mono" style={{ color: 'var(--ink)' }}>
        {details}
      </div>
    </details>
  )
}
