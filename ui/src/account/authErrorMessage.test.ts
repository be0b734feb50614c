import { describe, expect, it } from 'vitest'
import { authErrorMessage } from './authErrorMessage'

describe('authErrorMessage', () => {
  it.each([
    [{ code: 'auth/invalid-email' }, "That email address doesn't look right."],
    [{ code: 'auth/user-not-found' }, 'Email or password is incorrect.'],
    [{ code: 'auth/wrong-password' }, 'Email or password is incorrect.'],
    [{ code: 'auth/invalid-credential' }, 'Email or password is incorrect.'],
    [{ code: 'auth/email-already-in-use' }, 'An account with this email already exists. Try signing in instead.'],
    [{ code: 'auth/weak-password' }, 'Password should be at least 6 characters.'],
    [{ code: 'auth/too-many-requests' }, 'Too many attempts — please wait a moment and try again.'],
    [{ code: 'auth/popup-closed-by-user' }, 'Google sign-in was cancelled.'],
    [{ code: 'auth/network-request-failed' }, 'Network error — check your connection and try again.'],
    [{ code: 'auth/operation-not-allowed', message: 'Firebase: blocked' }, 'Something went wrong. Please try again.'],
    [new Error('Not signed in.'), 'Not signed in.'],
    [{ message: '' }, 'Something went wrong. Please try again.'],
    // the Google sign-in command rejects with bare text: neither code nor message
    ['google sign-in timed out', 'Something went wrong. Please try again.'],
    [null, 'Something went wrong. Please try again.'],
    [undefined, 'Something went wrong. Please try again.'],
  ])('%j → %s', (error, sentence) => {
    expect(authErrorMessage(error)).toBe(sentence)
  })
})
