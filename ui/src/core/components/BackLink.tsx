import type { ReactNode } from 'react'
import { Link } from 'react-router'
import { ArrowLeft } from 'lucide-react'

export default function BackLink({
  to,
  children,
  className = '',
}: {
  to: string
  children?: ReactNode
  className?: string
}) {
  return (
    <Link
      to={to}
      className={`-ml-1.5 inline-flex items-center gap-1.5 rounded-md px-1.5 py-1 text-sm transition-colors text-[var(--text-soft)] hover:text-[var(--blue)] ${className}`}
    >
      <ArrowLeft size={15} />
      {children}
    </Link>
  )
}
