import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react'
import type { User } from 'firebase/auth'
import { invoke } from '@/core/ipc'
import { dbAdoptLegacyProgress } from '@/core/lib/db'
import { settings } from '@/core/settings'
import { AuthContext, type AuthValue } from './context'
import { avatarDataUrl } from './avatar'
import {
  identityConfigured,
  loadedIdentity,
  loadIdentity,
  rememberSignInState,
  signedOutAtStart,
  storedSession,
  type Identity,
} from './identity'
import {
  cloudHandlePatch,
  hasBothHandles,
  loadedProfile,
  readStoredProfile,
  updateStoredProfile,
  withProfileLock,
  writeStoredProfile,
  type UserProfile,
} from './profile'

const googleClientId = settings.oauthClientId

// Uids whose legacy progress adoption was started during this page load.
const adoptedUids = new Set<string>()

function messageOf(e: unknown): unknown {
  return e && typeof e === 'object' && 'message' in e ? (e as { message: unknown }).message : e
}

function adoptLegacyProgress(uid: string): void {
  if (adoptedUids.has(uid)) return
  adoptedUids.add(uid)
  dbAdoptLegacyProgress(uid).catch((e) => console.warn('[Auth] legacy progress adoption failed:', messageOf(e)))
}

/** The signed-in user and the SDK that signed it in (a user exists only once the SDK is loaded). */
function requireUser(): { user: User; identity: Identity } {
  const identity = loadedIdentity()
  const user = identity?.setup.firebaseAuth?.currentUser
  if (!identity || !user) throw new Error('Not signed in.')
  return { user, identity }
}

/** The SDK, once its persistence is set up: what every sign-in operation waits for. */
async function readyIdentity(): Promise<Identity> {
  const identity = await loadIdentity()
  await identity.setup.persistenceReady
  return identity
}

/** Runs `then` once the next frame has been drawn. */
function afterNextPaint(then: () => void): void {
  requestAnimationFrame(() => setTimeout(then, 0))
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null)
  const [profile, setProfile] = useState<UserProfile | null>(null)
  // Without an identity service nothing will ever report a sign-in: nobody is signed in from the start.
  // A start that local storage knows to be signed out draws the login form at once.
  const [authLoading, setAuthLoading] = useState(identityConfigured && !signedOutAtStart)
  const uidRef = useRef<string | null>(null)

  useEffect(() => {
    if (!identityConfigured) return
    let live = true
    let reported = false
    let listening = false
    let unsubscribe = () => undefined as void
    const subscribe = ({ setup, sdk }: Identity) => {
      if (!live) return
      // The SDK refused to set up: nothing will report, and nobody can be signed in.
      if (!setup.firebaseAuth) return setAuthLoading(false)
      unsubscribe = sdk.onAuthStateChanged(setup.firebaseAuth, (next) => {
        reported = true
        rememberSignInState(next !== null)
        uidRef.current = next?.uid ?? null
        setUser(next)
        setAuthLoading(false)
      })
    }
    const listen = () => {
      if (listening) return
      listening = true
      const loaded = loadedIdentity()
      if (loaded) return subscribe(loaded)
      loadIdentity().then(subscribe, (e: unknown) => {
        console.error('[firebase] the identity SDK could not be loaded:', e)
        if (live) setAuthLoading(false)
      })
    }
    // An SDK loaded before (a provider mounted again) reports at once.
    if (loadedIdentity()) listen()
    // Nobody saved: signed out is known now, and the SDK (whose report still follows) loads once the
    // frame that draws the login form is out. A saved user, or storage that could not be read, waits
    // for the SDK; a saved user that local storage did not know of makes the state unknown again
    // until the SDK reports.
    void storedSession.then((saved) => {
      if (!live) return
      if (saved === true && !reported) setAuthLoading(true)
      if (saved !== false) return listen()
      if (!reported) setAuthLoading(false)
      afterNextPaint(() => {
        if (live) listen()
      })
    })
    return () => {
      live = false
      reported = true
      unsubscribe()
    }
  }, [])

  // A sign-out drops the profile, so that the next user to sign in never sees the last one's.
  const [profileUser, setProfileUser] = useState(user)
  if (profileUser !== user) {
    setProfileUser(user)
    if (!user) setProfile(null)
  }

  useEffect(() => {
    if (!user) return
    adoptLegacyProgress(user.uid)
    let current = true
    const uid = user.uid
    void (async () => {
      let stored: UserProfile
      try {
        stored = await withProfileLock(uid, () =>
          readStoredProfile(uid).catch((e) => {
            if (e instanceof SyntaxError) throw e
            return {}
          }),
        )
      } catch {
        return // a record that is not JSON: no profile for this sign-in
      }
      if (!current) return
      setProfile(loadedProfile(user.displayName, stored))
      try {
        if (hasBothHandles(stored)) return
        const { db, lite } = await (await loadIdentity()).setup.loadFirestore()
        const snapshot = await lite.getDoc(lite.doc(db, 'users', uid))
        if (!current || !snapshot.exists()) return
        const data = snapshot.data()
        if (Object.keys(cloudHandlePatch(stored, data)).length === 0) return
        let patch: Partial<UserProfile> = {}
        await updateStoredProfile(uid, (fresh) => (patch = cloudHandlePatch(fresh, data))).catch(() => undefined)
        if (current) setProfile((p) => (p ? { ...p, ...patch } : p))
      } catch (e) {
        console.warn('[Auth] cloud profile fetch failed (offline?) — using local profile:', messageOf(e))
      }
    })()
    return () => {
      current = false
    }
  }, [user])

  const signup = useCallback(async (email: string, password: string, displayName?: string) => {
    const { setup, sdk } = await readyIdentity()
    rememberSignInState(true)
    const { user: created } = await sdk.createUserWithEmailAndPassword(setup.requireAuth(), email, password)
    if (displayName) {
      await sdk.updateProfile(created, { displayName }).catch(() => undefined)
      await withProfileLock(created.uid, async () => {
        const stored = await readStoredProfile(created.uid).catch(() => ({}) as UserProfile)
        await writeStoredProfile(created.uid, { ...stored, displayName })
      }).catch(() => undefined)
      if (uidRef.current === created.uid) setProfile((p) => ({ ...(p ?? {}), displayName }))
    }
    return created
  }, [])

  const login = useCallback(async (email: string, password: string) => {
    const { setup, sdk } = await readyIdentity()
    rememberSignInState(true)
    const { user: signedIn } = await sdk.signInWithEmailAndPassword(setup.requireAuth(), email, password)
    return signedIn
  }, [])

  const resetPassword = useCallback(async (email: string) => {
    const { setup, sdk } = await readyIdentity()
    await sdk.sendPasswordResetEmail(setup.requireAuth(), email)
  }, [])

  const loginWithGoogle = useCallback(async () => {
    const { setup, sdk } = await readyIdentity()
    const { idToken } = await invoke('oauth_google_signin', { clientId: googleClientId })
    rememberSignInState(true)
    const { user: signedIn } = await sdk.signInWithCredential(
      setup.requireAuth(),
      sdk.GoogleAuthProvider.credential(idToken),
    )
    return signedIn
  }, [])

  const logout = useCallback(async () => {
    const { setup, sdk } = await loadIdentity()
    await sdk.signOut(setup.requireAuth())
  }, [])

  const changePassword = useCallback(async (currentPassword: string, newPassword: string) => {
    const identity = loadedIdentity()
    const current = identity?.setup.firebaseAuth?.currentUser
    if (!identity || !current?.email) throw new Error('No authenticated email/password account.')
    const { sdk } = identity
    await sdk.reauthenticateWithCredential(current, sdk.EmailAuthProvider.credential(current.email, currentPassword))
    await sdk.updatePassword(current, newPassword)
  }, [])

  const updateAvatar = useCallback(async (file: Blob) => {
    const { uid } = requireUser().user
    const dataUrl = await avatarDataUrl(file)
    const record = await updateStoredProfile(uid, () => ({ photoURL: dataUrl }))
    if (uidRef.current === uid) setProfile((p) => ({ ...(p ?? {}), ...record }))
    return dataUrl
  }, [])

  const updateUserProfile = useCallback(async (patch: Partial<UserProfile>) => {
    const { user: current, identity } = requireUser()
    const uid = current.uid
    if (patch.displayName) {
      await identity.sdk.updateProfile(current, { displayName: patch.displayName }).catch(() => undefined)
    }
    const record = await updateStoredProfile(uid, () => patch)
    if (uidRef.current === uid) setProfile((p) => ({ ...(p ?? {}), ...record }))
    const handles: Record<string, unknown> = {}
    for (const key of ['codeforcesHandle', 'leetcodeHandle'] as const) {
      if (Object.prototype.hasOwnProperty.call(patch, key)) handles[key] = patch[key]
    }
    if (Object.keys(handles).length === 0) return
    try {
      const { db, lite } = await identity.setup.loadFirestore()
      await lite.setDoc(lite.doc(db, 'users', uid), handles, { merge: true })
    } catch (e) {
      console.warn("[Auth] couldn't sync handle to cloud profile:", messageOf(e))
    }
  }, [])

  const value: AuthValue = {
    user,
    profile: user ? profile : null,
    authLoading,
    signup,
    login,
    resetPassword,
    loginWithGoogle,
    logout,
    changePassword,
    updateAvatar,
    updateUserProfile,
    googleEnabled: googleClientId !== '',
  }
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>
}
