// What the sign-in context knows before the identity SDK is loaded: whether the build has the
// service's settings at all, and whether a signed-in user is saved. The SDK itself (firebase.ts and
// the SDK's auth module, about a quarter of the entry script's size) is a chunk of its own, loaded by
// `loadIdentity`: at once when a user is saved or the storage could not be read, and when nobody is
// saved only once the frame that draws the login form is out, so a signed-out start draws its form
// without it. A build without the service's API key loads it only for a sign-in, which then fails.

import type * as AuthSdk from 'firebase/auth'
import { settings } from '@/core/settings'
import { readStoredSession, sessionKey } from './storedSession'

/** The name the SDK gives the one app it is set up with (its default app). */
export const DEFAULT_APP_NAME = '[DEFAULT]'

/** False in a build without the identity service's API key: nobody can sign in there. */
export const identityConfigured = Boolean(settings.firebase.apiKey)

if (!identityConfigured) {
  console.error('[firebase] the build setting firebase.apiKey is empty; sign-in will fail')
}

/**
 * Whether a signed-in user is saved (null: unknown), read before the SDK opens its storage, so that
 * the answer comes ahead of the SDK's own first report of the sign-in state.
 */
export const storedSession: Promise<boolean | null> = identityConfigured
  ? readStoredSession(sessionKey(settings.firebase.apiKey, DEFAULT_APP_NAME))
  : Promise.resolve(null)

export interface Identity {
  /** The set-up of firebase.ts: the authentication instance, its persistence, the document database. */
  setup: typeof import('./firebase')
  /** The SDK's authentication functions. */
  sdk: typeof AuthSdk
}

let identity: Promise<Identity> | null = null
let loaded: Identity | null = null

/** Loads and sets up the SDK once; a failed load is tried again by the next call. */
export function loadIdentity(): Promise<Identity> {
  if (!identity) {
    identity = Promise.all([import('./firebase'), import('firebase/auth')]).then(([setup, sdk]) => {
      loaded = { setup, sdk }
      return loaded
    })
    identity.catch(() => {
      identity = null
    })
  }
  return identity
}

/** The SDK when it is loaded, else null (then nobody has signed in yet on this page load). */
export function loadedIdentity(): Identity | null {
  return loaded
}
