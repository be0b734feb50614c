// The signed-in account as the features below account/ see it. Accounts sit above the study
// library in the layering (they use the sites, which use the library), so the library cannot import
// the sign-in hook; the root passes the user down through this context instead.

import { createContext, useContext, type ReactNode } from 'react'

export interface SessionUser {
  /** The id that keys every per-user record. */
  uid: string
  getIdToken(): Promise<string>
}

const SessionContext = createContext<{ user: SessionUser | null } | null>(null)

export function SessionProvider({ user, children }: { user: SessionUser | null; children: ReactNode }) {
  return <SessionContext.Provider value={{ user }}>{children}</SessionContext.Provider>
}

/** Null while nobody is signed in. */
export function useSessionUser(): SessionUser | null {
  const value = useContext(SessionContext)
  if (!value) throw new Error('useSessionUser must be used within a SessionProvider')
  return value.user
}
