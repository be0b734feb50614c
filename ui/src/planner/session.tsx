// Who the planner works for. The planner keeps its records per signed-in user; the application
// root, which knows the sign-in, provides the user's id here (app/routes.tsx), so the planner needs
// no knowledge of the identity service. Without a provider, or with a null id, nobody is signed in:
// the planner's hooks answer empty lists and their actions do nothing.

import { createContext, useContext, type ReactNode } from 'react'

const PlannerUserContext = createContext<string | null>(null)

export function PlannerUserProvider({ uid, children }: { uid: string | null; children: ReactNode }) {
  return <PlannerUserContext.Provider value={uid}>{children}</PlannerUserContext.Provider>
}

/** The signed-in user's id, or null. */
export function usePlannerUid(): string | null {
  return useContext(PlannerUserContext)
}

/** The collection `<kind>:<uid>` of the signed-in user, or null while nobody is signed in. */
export function useUserCollectionName(kind: string): string | null {
  const uid = usePlannerUid()
  return uid ? `${kind}:${uid}` : null
}
