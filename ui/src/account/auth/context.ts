// The sign-in context every page reads: the signed-in account, its profile and the account
// operations. The provider lives in AuthProvider.tsx; this module has no identity-service code so
// that components (and their tests) can use the hook without loading the SDK.

import { createContext, useContext } from 'react'
import type { User } from 'firebase/auth'
import type { UserProfile } from './profile'

export type { User, UserProfile }

export interface AuthValue {
  user: User | null
  /** Always null while `user` is null. */
  profile: UserProfile | null
  /**
   * True until the sign-in state is known: the identity service has reported it once, or its storage
   * holds no saved user (then nobody is signed in, and the service's report follows).
   */
  authLoading: boolean
  signup: (email: string, password: string, displayName?: string) => Promise<User>
  login: (email: string, password: string) => Promise<User>
  resetPassword: (email: string) => Promise<void>
  loginWithGoogle: () => Promise<User>
  logout: () => Promise<void>
  changePassword: (currentPassword: string, newPassword: string) => Promise<void>
  updateAvatar: (file: Blob) => Promise<string>
  updateUserProfile: (patch: Partial<UserProfile>) => Promise<void>
  googleEnabled: boolean
}

export const AuthContext = createContext<AuthValue | null>(null)

export function useAuth(): AuthValue {
  const value = useContext(AuthContext)
  if (!value) throw new Error('useAuth must be used within an AuthProvider')
  return value
}
