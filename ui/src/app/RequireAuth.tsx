import type { ReactNode } from 'react'
import { Navigate } from 'react-router'
import { useAuth } from '@/account'
import { RevisionLoader } from '@/core/components/RevisionLoader'

export function CenteredLoader({ label }: { label?: string }) {
  return (
    <div className="flex min-h-screen items-center justify-center">
      <RevisionLoader label={label} size={96} />
    </div>
  )
}

/** Renders its page only for a signed-in user; nothing is decided while the sign-in state is unknown. */
export function RequireAuth({ children }: { children: ReactNode }) {
  const { user, authLoading } = useAuth()
  if (authLoading) return <CenteredLoader label="Preparing your workspace…" />
  if (!user) return <Navigate to="/login" replace />
  return <>{children}</>
}
