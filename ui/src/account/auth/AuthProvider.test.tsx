import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { useLayoutEffect } from 'react'
import { act, cleanup, render, waitFor } from '@testing-library/react'
import { useAuth, type AuthValue } from './context'

const h = vi.hoisted(() => {
  const state = {
    listener: null as ((u: unknown) => void) | null,
    auth: { currentUser: null as null | { uid: string; email: string; displayName: string | null } },
    meta: new Map<string, string>(),
    cloud: new Map<string, Record<string, unknown>>(),
    cloudWrites: [] as [string, Record<string, unknown>][],
    adopted: [] as string[],
    // holds each meta read until released, to make overlapping operations interleave
    readGate: null as Promise<void> | null,
    // the direct read of the saved session, answered by each test when it wants
    savedSession: null as Promise<boolean | null> | null,
    answerSaved: null as ((saved: boolean | null) => void) | null,
    // what local storage told at the start
    signedOutAtStart: false,
  }
  return state
})

vi.mock('./identity', async (original) => ({
  ...(await original<object>()),
  identityConfigured: true,
  get storedSession() {
    return h.savedSession
  },
  get signedOutAtStart() {
    return h.signedOutAtStart
  },
}))

vi.mock('./firebase', () => ({
  firebaseAuth: h.auth,
  requireAuth: () => h.auth,
  persistenceReady: Promise.resolve(),
  loadFirestore: async () => ({
    db: {},
    lite: {
      doc: (_db: unknown, _c: string, id: string) => id,
      getDoc: async (id: string) => ({ exists: () => h.cloud.has(id), data: () => h.cloud.get(id) }),
      setDoc: async (id: string, data: Record<string, unknown>) => {
        h.cloudWrites.push([id, data])
      },
    },
  }),
}))

vi.mock('firebase/auth', () => ({
  onAuthStateChanged: (_auth: unknown, cb: (u: unknown) => void) => {
    h.listener = cb
    return () => undefined
  },
  createUserWithEmailAndPassword: vi.fn(async (_a: unknown, email: string) => {
    const user = { uid: 'new', email, displayName: null }
    h.auth.currentUser = user
    h.listener?.(user)
    return { user }
  }),
  updateProfile: vi.fn(async () => undefined),
  signInWithEmailAndPassword: vi.fn(),
  signInWithCredential: vi.fn(),
  sendPasswordResetEmail: vi.fn(),
  signOut: vi.fn(),
  reauthenticateWithCredential: vi.fn(),
  updatePassword: vi.fn(),
  EmailAuthProvider: { credential: vi.fn() },
  GoogleAuthProvider: { credential: vi.fn() },
}))

vi.mock('@/core/lib/db', () => ({
  dbGetMeta: async (key: string) => {
    if (h.readGate) await h.readGate
    return h.meta.get(key) ?? null
  },
  dbSetMeta: async (key: string, value: string) => {
    h.meta.set(key, value)
    return null
  },
  dbAdoptLegacyProgress: async (uid: string) => {
    h.adopted.push(uid)
    return 0
  },
}))

vi.mock('./avatar', () => ({ avatarDataUrl: async () => 'data:image/jpeg;base64,AAAA' }))

import { AuthProvider } from './AuthProvider'
import { loadIdentity, SESSION_HINT_KEY } from './identity'

let auth: AuthValue
function Capture() {
  const value = useAuth()
  useLayoutEffect(() => {
    auth = value
  })
  return null
}

function signIn(uid: string, displayName: string | null = null) {
  const user = { uid, email: `${uid}@example.com`, displayName }
  h.auth.currentUser = user
  act(() => h.listener?.(user))
}

function signOut() {
  h.auth.currentUser = null
  act(() => h.listener?.(null))
}

const stored = (uid: string) => JSON.parse(h.meta.get('profile:' + uid) ?? 'null')

// The provider as it runs once the SDK is loaded (src/app/startup.test.tsx starts without it).
beforeAll(() => loadIdentity())

beforeEach(() => {
  h.meta.clear()
  h.cloud.clear()
  h.cloudWrites = []
  h.adopted = []
  h.readGate = null
  h.auth.currentUser = null
  h.savedSession = new Promise((resolve) => (h.answerSaved = resolve))
  h.signedOutAtStart = false
  localStorage.clear()
  render(
    <AuthProvider>
      <Capture />
    </AuthProvider>,
  )
})
afterEach(() => vi.clearAllMocks())

describe('AuthProvider', () => {
  it('is loading until the first sign-in report', () => {
    expect(auth.authLoading).toBe(true)
    signOut()
    expect(auth.authLoading).toBe(false)
    expect(auth.profile).toBeNull()
  })

  it.each([
    [false, false],
    [true, true],
    [null, true],
  ])('with the saved session read as %s, loading is %s before the service reports', async (saved, loading) => {
    await act(async () => h.answerSaved!(saved))
    expect(auth.authLoading).toBe(loading)
    expect(auth.user).toBeNull()
    signIn('u0')
    expect(auth).toMatchObject({ authLoading: false, user: { uid: 'u0' } })
    await act(async () => undefined)
  })

  describe('a start that local storage knows to be signed out', () => {
    beforeEach(() => {
      cleanup()
      h.signedOutAtStart = true
      render(
        <AuthProvider>
          <Capture />
        </AuthProvider>,
      )
    })

    it.each([
      [false, false],
      [true, true],
      [null, false],
    ])('is not loading from the start; with the saved session read as %s, loading is %s', async (saved, loading) => {
      expect(auth.authLoading).toBe(false)
      await act(async () => h.answerSaved!(saved))
      expect(auth.authLoading).toBe(loading)
      signIn('u0')
      expect(auth).toMatchObject({ authLoading: false, user: { uid: 'u0' } })
      await act(async () => undefined)
    })
  })

  it('records each report for the next start, and a sign-in as it begins', async () => {
    signOut()
    expect(localStorage.getItem(SESSION_HINT_KEY)).toBe('signed-out')
    const { signInWithEmailAndPassword } = await import('firebase/auth')
    vi.mocked(signInWithEmailAndPassword).mockImplementationOnce(async () => {
      expect(localStorage.getItem(SESSION_HINT_KEY)).toBe('signed-in')
      throw new Error('auth/wrong-password')
    })
    await expect(auth.login('ada@example.com', 'nope')).rejects.toThrow('auth/wrong-password')
    // the attempt failed, yet the next start waits for the stored session rather than trust the record
    expect(localStorage.getItem(SESSION_HINT_KEY)).toBe('signed-in')
    signOut()
    expect(localStorage.getItem(SESSION_HINT_KEY)).toBe('signed-out')
    signIn('u2')
    expect(localStorage.getItem(SESSION_HINT_KEY)).toBe('signed-in')
    await waitFor(() => expect(auth.profile).not.toBeNull())
  })

  it('a report that comes before the saved session read is not undone by it', async () => {
    signIn('u9')
    await act(async () => h.answerSaved!(false))
    await act(async () => undefined)
    expect(auth).toMatchObject({ authLoading: false, user: { uid: 'u9' } })
  })

  it('a user without a stored profile gets the account name and no photo, and nothing is written', async () => {
    signIn('u1', 'Ada')
    await waitFor(() => expect(auth.profile).toEqual({ displayName: 'Ada', photoURL: null }))
    expect(h.meta.has('profile:u1')).toBe(false)
  })

  it('takes from the cloud only the handle that is empty locally, trimmed', async () => {
    h.meta.set('profile:u2', JSON.stringify({ codeforcesHandle: 'tourist', leetcodeHandle: '  ' }))
    h.cloud.set('u2', { codeforcesHandle: 'other', leetcodeHandle: ' lc_ada ' })
    signIn('u2')
    await waitFor(() => expect(auth.profile?.leetcodeHandle).toBe('lc_ada'))
    expect(auth.profile?.codeforcesHandle).toBe('tourist')
    expect(stored('u2')).toEqual({ codeforcesHandle: 'tourist', leetcodeHandle: 'lc_ada' })
  })

  it('a profile that is not JSON leaves the profile empty for that sign-in', async () => {
    h.meta.set('profile:u3', '{broken')
    signIn('u3')
    await act(async () => undefined)
    expect(auth.profile).toBeNull()
  })

  it('adopts legacy progress once per uid per page load, also across sign-out and sign-in', async () => {
    signIn('u4')
    signOut()
    signIn('u4')
    signIn('u5')
    await act(async () => undefined)
    expect(h.adopted).toEqual(['u4', 'u5'])
  })

  it('two overlapping profile updates of one user both survive', async () => {
    signIn('u6')
    await waitFor(() => expect(auth.profile).not.toBeNull())
    let release: () => void = () => undefined
    h.readGate = new Promise<void>((r) => (release = r))
    let first: Promise<unknown>, second: Promise<unknown>
    act(() => {
      first = auth.updateUserProfile({ headline: 'Student' })
      second = auth.updateAvatar(new Blob(['x']))
    })
    await act(async () => {
      release()
      h.readGate = null
      await Promise.all([first!, second!])
    })
    expect(stored('u6')).toEqual({ headline: 'Student', photoURL: 'data:image/jpeg;base64,AAAA' })
    expect(auth.profile).toMatchObject({ headline: 'Student', photoURL: 'data:image/jpeg;base64,AAAA' })
  })

  it.each([
    [{ codeforcesHandle: '' }, [['u7', { codeforcesHandle: '' }]]],
    [{ leetcodeHandle: 'lc', college: 'X' }, [['u7', { leetcodeHandle: 'lc' }]]],
    [{ college: 'X' }, []],
  ])('updateUserProfile(%j) mirrors only the handles present', async (patch, writes) => {
    h.meta.set('profile:u7', JSON.stringify({ codeforcesHandle: 'a', leetcodeHandle: 'b' }))
    signIn('u7')
    await waitFor(() => expect(auth.profile).not.toBeNull())
    await act(() => auth.updateUserProfile(patch))
    expect(h.cloudWrites).toEqual(writes)
    expect(stored('u7')).toMatchObject(patch)
  })

  it.each([
    ['updateUserProfile', () => auth.updateUserProfile({ headline: 'x' })],
    ['updateAvatar', () => auth.updateAvatar(new Blob(['x']))],
  ])('%s without a user rejects with "Not signed in."', async (_name, call) => {
    signOut()
    await expect(call()).rejects.toThrow('Not signed in.')
  })

  it('signup without a display name writes no profile; with one it stores it', async () => {
    signOut()
    await act(() => auth.signup('a@example.com', 'secret1'))
    expect(h.meta.has('profile:new')).toBe(false)
    await act(() => auth.signup('a@example.com', 'secret1', 'Ada'))
    expect(stored('new')).toEqual({ displayName: 'Ada' })
    await waitFor(() => expect(auth.profile?.displayName).toBe('Ada'))
  })

  it('keeps the operations identical across renders', async () => {
    const before = auth
    signIn('u8')
    for (const op of [
      'signup',
      'login',
      'resetPassword',
      'loginWithGoogle',
      'logout',
      'changePassword',
      'updateAvatar',
      'updateUserProfile',
    ] as const) {
      expect(auth[op]).toBe(before[op])
    }
    await act(async () => undefined)
  })
})
