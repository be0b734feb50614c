const FALLBACK = 'Something went wrong. Please try again.'

const SENTENCES: Record<string, string> = {
  'auth/invalid-email': "That email address doesn't look right.",
  'auth/user-not-found': 'Email or password is incorrect.',
  'auth/wrong-password': 'Email or password is incorrect.',
  'auth/invalid-credential': 'Email or password is incorrect.',
  'auth/email-already-in-use': 'An account with this email already exists. Try signing in instead.',
  'auth/weak-password': 'Password should be at least 6 characters.',
  'auth/too-many-requests': 'Too many attempts — please wait a moment and try again.',
  'auth/popup-closed-by-user': 'Google sign-in was cancelled.',
  'auth/network-request-failed': 'Network error — check your connection and try again.',
}

/** The sentence the login page shows for an identity-service error (or any other thrown value). */
export function authErrorMessage(error: unknown): string {
  const e = (error && typeof error === 'object' ? error : {}) as { code?: unknown; message?: unknown }
  if (typeof e.code === 'string' && e.code !== '') return SENTENCES[e.code] ?? FALLBACK
  if (typeof e.message === 'string' && e.message !== '') return e.message
  return FALLBACK
}
