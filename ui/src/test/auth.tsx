import { vi } from 'vitest'
import type { ReactNode } from 'react'
import { AuthContext, type AuthValue, type User } from '@/account/auth/context'

export function fakeUser(overrides: Partial<User> = {}): User {
  return { uid: 'u1', email: 'ada@example.com', displayName: 'Ada', providerData: [], ...overrides } as unknown as User
}

export function fakeAuth(overrides: Partial<AuthValue> = {}): AuthValue {
  return {
    user: null,
    profile: null,
    authLoading: false,
    signup: vi.fn(),
    login: vi.fn(),
    resetPassword: vi.fn(),
    loginWithGoogle: vi.fn(),
    logout: vi.fn(async () => undefined),
    changePassword: vi.fn(),
    updateAvatar: vi.fn(),
    updateUserProfile: vi.fn(),
    googleEnabled: true,
    ...overrides,
  }
}

export function WithAuth({ value, children }: { value: AuthValue; children: ReactNode }) {
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>
}

/** A matchMedia where exactly the queries in `matching` match. */
export function stubMatchMedia(matching: string[]) {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: matching.includes(query),
    media: query,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
    addListener: () => undefined,
    removeListener: () => undefined,
    onchange: null,
    dispatchEvent: () => false,
  }))
}
