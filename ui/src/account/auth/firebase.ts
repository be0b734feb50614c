// The identity service, set up once when its chunk loads (identity.ts says when). Its web settings
// are build-time settings; the local run (scripts/run) and test builds point the SDK at the local
// services of services/ through its emulator settings. A build without them still loads: the SDK
// refuses to set up authentication without an API key, so there is then no authentication instance,
// nobody is signed in and every sign-in fails with the SDK's refusal.

import { initializeApp, type FirebaseApp } from 'firebase/app'
import {
  connectAuthEmulator,
  indexedDBLocalPersistence,
  initializeAuth,
  setPersistence,
  type Auth,
} from 'firebase/auth'
import type { Firestore } from 'firebase/firestore/lite'
import { settings } from '@/core/settings'

export const firebaseApp: FirebaseApp = initializeApp(settings.firebase)

let setupFailure: unknown = null

function setUpAuth(): Auth | null {
  try {
    const auth = initializeAuth(firebaseApp, { persistence: indexedDBLocalPersistence })
    if (settings.identityEmulator) {
      connectAuthEmulator(auth, settings.identityEmulator, { disableWarnings: true })
    }
    return auth
  } catch (e) {
    console.error('[firebase] authentication could not be set up:', e)
    setupFailure = e
    return null
  }
}

/** Null only in a build without the identity service's settings. */
export const firebaseAuth: Auth | null = setUpAuth()

/** The authentication instance; throws the SDK's set-up failure where there is none. */
export function requireAuth(): Auth {
  if (!firebaseAuth) throw setupFailure
  return firebaseAuth
}

/** Settles (never rejects) once the sign-in state is kept in the web view's IndexedDB. */
export const persistenceReady: Promise<void> = firebaseAuth
  ? setPersistence(firebaseAuth, indexedDBLocalPersistence).catch((e) => {
      console.error('[firebase] Failed to set auth persistence:', e)
    })
  : Promise.resolve()

let firestore: Promise<{ db: Firestore; lite: typeof import('firebase/firestore/lite') }> | null = null

/** The document database (lite REST client), loaded on first use. */
export function loadFirestore() {
  if (!firestore) {
    firestore = import('firebase/firestore/lite').then((lite) => {
      const db = lite.getFirestore(firebaseApp)
      if (settings.firestoreEmulator) {
        const at = settings.firestoreEmulator.lastIndexOf(':')
        lite.connectFirestoreEmulator(
          db,
          settings.firestoreEmulator.slice(0, at),
          Number(settings.firestoreEmulator.slice(at + 1)),
        )
      }
      return { db, lite }
    })
    firestore.catch(() => {
      firestore = null
    })
  }
  return firestore
}
