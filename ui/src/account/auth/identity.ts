// What the sign-in context knows before the identity SDK is loaded: whether the build has the
// service's settings at all, and whether a signed-in user is saved. The SDK itself (firebase.ts and
// the SDK's auth module, about a quarter of the entry script's size) is a chunk of its own, loaded by
// `loadIdentity`: at once when a user is saved or the storage could not be read, and when nobody is
// saved only once the frame that draws the login form is out, so a signed-out start draws its form
// without it. A build without the service's API key loads it only for a sign-in, which then fails.

import type * as AuthSdk from 'firebase/auth'
import { settings } from '@/core/settings'
import { writeLocal } from '@/core/storage'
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

/** Local storage's record of the sign-in state the page last saw: "signed-in" or "signed-out". */
export const SESSION_HINT_KEY = 'quarn:session-hint'

/**
 * Whether local storage tells that nobody is signed in: the page last saw a signed-out state, or the
 * profile is new (nothing is stored at all, so no saved user either). Local storage is there at once,
 * where the SDK's database answers tens of milliseconds later, so this lets the login form of a
 * signed-out start show without waiting for that answer. The stored session is still read, and a
 * saved user found there takes over from the form.
 */
export function signedOutByHint(storage: Pick<Storage, 'getItem' | 'length'> | null): boolean {
  try {
    if (!storage) return false
    const hint = storage.getItem(SESSION_HINT_KEY)
    return hint === 'signed-out' || (hint === null && storage.length === 0)
  } catch {
    return false
  }
}

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

/** Whether the page's address is the app's first page (a start, not a reload of another page). */
export const atFirstPage = (hash: string) => hash.replace(/^#\/?/, '') === ''

/**
 * Read as the entry script starts: whether this start is known to be signed out, so that it opens on
 * the login form without waiting. It is in a build without the identity service (nobody can sign in
 * there), or when local storage tells so. Only a start on the first page trusts local storage: a
 * wrong guess there shows the form a moment before the saved user's workspace, where on a reload of
 * another page it would lose the page.
 */
export const signedOutAtStart: boolean =
  atFirstPage(globalThis.location?.hash ?? '') && (!identityConfigured || signedOutByHint(pageStorage()))

/**
 * Records the sign-in state for the next start. A sign-in records "signed-in" as it begins, so that a
 * start after a sign-in cut short waits for the stored session instead of trusting the hint.
 */
export function rememberSignInState(signedIn: boolean): void {
  writeLocal(SESSION_HINT_KEY, signedIn ? 'signed-in' : 'signed-out')
}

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
