import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react'
import {
  EmailAuthProvider,
  GoogleAuthProvider,
  createUserWithEmailAndPassword,
  onAuthStateChanged,
  reauthenticateWithCredential,
  sendPasswordResetEmail,
  signInWithCredential,
  signInWithEmailAndPassword,
  signOut,
  updatePassword,
  updateProfile,
  type User,
} from 'firebase/auth'
import { invoke } from '@/core/ipc'
import { dbAdoptLegacyProgress } from '@/core/lib/db'
import { settings } from '@/core/settings'
import { AuthContext, type AuthValue } from './context'
import { avatarDataUrl } from './avatar'
import { firebaseAuth, loadFirestore, persistenceReady, requireAuth, storedSession } from './firebase'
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

function requireUser(): User {
  const user = firebaseAuth?.currentUser
  if (!user) throw new Error('Not signed in.')
  return user
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null)
  const [profile, setProfile] = useState<UserProfile | null>(null)
  // Without an identity service nothing will ever report a sign-in: nobody is signed in from the start.
  const [authLoading, setAuthLoading] = useState(firebaseAuth !== null)
  const uidRef = useRef<string | null>(null)

  useEffect(() => {
    if (!firebaseAuth) return
    let reported = false
    // Nobody saved: signed out is known now, ahead of the SDK's report (which still follows). A saved
    // user, or storage that could not be read, waits for the SDK.
    void storedSession.then((saved) => {
      if (saved === false && !reported) setAuthLoading(false)
    })
    const unsubscribe = onAuthStateChanged(firebaseAuth, (next) => {
      reported = true
      uidRef.current = next?.uid ?? null
      setUser(next)
      setAuthLoading(false)
    })
    return () => {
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
        const { db, lite } = await loadFirestore()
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
    await persistenceReady
    const { user: created } = await createUserWithEmailAndPassword(requireAuth(), email, password)
    if (displayName) {
      await updateProfile(created, { displayName }).catch(() => undefined)
      await withProfileLock(created.uid, async () => {
        const stored = await readStoredProfile(created.uid).catch(() => ({}) as UserProfile)
        await writeStoredProfile(created.uid, { ...stored, displayName })
      }).catch(() => undefined)
      if (uidRef.current === created.uid) setProfile((p) => ({ ...(p ?? {}), displayName }))
    }
    return created
  }, [])

  const login = useCallback(async (email: string, password: string) => {
    await persistenceReady
    const { user: signedIn } = await signInWithEmailAndPassword(requireAuth(), email, password)
    return signedIn
  }, [])

  const resetPassword = useCallback(async (email: string) => {
    await persistenceReady
    await sendPasswordResetEmail(requireAuth(), email)
  }, [])

  const loginWithGoogle = useCallback(async () => {
    await persistenceReady
    const { idToken } = await invoke('oauth_google_signin', { clientId: googleClientId })
    const { user: signedIn } = await signInWithCredential(requireAuth(), GoogleAuthProvider.credential(idToken))
    return signedIn
  }, [])

  const logout = useCallback(async () => signOut(requireAuth()), [])

  const changePassword = useCallback(async (currentPassword: string, newPassword: string) => {
    const current = firebaseAuth?.currentUser
    if (!current?.email) throw new Error('No authenticated email/password account.')
    await reauthenticateWithCredential(current, EmailAuthProvider.credential(current.email, currentPassword))
    await updatePassword(current, newPassword)
  }, [])

  const updateAvatar = useCallback(async (file: Blob) => {
    const { uid } = requireUser()
    const dataUrl = await avatarDataUrl(file)
    const record = await updateStoredProfile(uid, () => ({ photoURL: dataUrl }))
    if (uidRef.current === uid) setProfile((p) => ({ ...(p ?? {}), ...record }))
    return dataUrl
  }, [])

  const updateUserProfile = useCallback(async (patch: Partial<UserProfile>) => {
    const current = requireUser()
    const uid = current.uid
    if (patch.displayName) await updateProfile(current, { displayName: patch.displayName }).catch(() => undefined)
    const record = await updateStoredProfile(uid, () => patch)
    if (uidRef.current === uid) setProfile((p) => ({ ...(p ?? {}), ...record }))
    const handles: Record<string, unknown> = {}
    for (const key of ['codeforcesHandle', 'leetcodeHandle'] as const) {
      if (Object.prototype.hasOwnProperty.call(patch, key)) handles[key] = patch[key]
    }
    if (Object.keys(handles).length === 0) return
    try {
      const { db, lite } = await loadFirestore()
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
