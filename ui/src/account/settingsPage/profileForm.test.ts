import { describe, expect, it, vi } from 'vitest'
import {
  checkProfileSave,
  fieldsFromProfile,
  passwordErrorMessage,
  passwordProblem,
  photoProblem,
  type ProfileFields,
} from './profileForm'

const BLANK = fieldsFromProfile(null)
const form = (patch: Partial<ProfileFields>): ProfileFields => ({ ...BLANK, ...patch })
const unknownHandle = () => Promise.reject(Object.assign(new Error('handles: User not found'), { code: 'not_found' }))
const offline = () => Promise.reject(Object.assign(new Error('Network error reaching Codeforces.'), { code: 'busy' }))
const known = () => Promise.resolve({})

describe('checkProfileSave: the Codeforces handle', () => {
  it.each([
    ['a profile address', 'https://codeforces.com/profile/byte_wrangler', 'byte_wrangler'],
    ['a submissions address', 'codeforces.com/submissions/Byte.W-1', 'Byte.W-1'],
    ['blanks around a handle', '  ab  ', 'ab'],
    ['dots, underscores and hyphens', 'a.b_c-d', 'a.b_c-d'],
    ['24 characters', 'x'.repeat(24), 'x'.repeat(24)],
  ])('%s is looked up and saved bare', async (_case, typed, saved) => {
    const lookup = vi.fn(known)
    const result = await checkProfileSave(form({ codeforcesHandle: typed }), '', lookup)
    expect(result).toEqual({ ok: true, patch: form({ codeforcesHandle: saved }) })
    expect(lookup).toHaveBeenCalledWith(saved)
  })

  it.each([
    ['1 character', 'a'],
    ['25 characters', 'x'.repeat(25)],
    ['a space inside', 'byte wrangler'],
    ['a plus sign', 'a+b'],
  ])('%s is refused before any look-up', async (_case, typed) => {
    const lookup = vi.fn(known)
    expect(await checkProfileSave(form({ codeforcesHandle: typed }), '', lookup)).toEqual({
      ok: false,
      message: "That doesn't look like a valid Codeforces handle.",
    })
    expect(lookup).not.toHaveBeenCalled()
  })

  it.each([
    ['an empty field', '', undefined],
    ['the stored handle', 'tour', 'tour'],
    ['the stored handle, pasted as its address', 'https://codeforces.com/profile/tour', 'tour'],
  ])('%s skips the look-up', async (_case, typed, stored) => {
    const lookup = vi.fn(unknownHandle)
    const result = await checkProfileSave(form({ codeforcesHandle: typed }), stored, lookup)
    expect(result.ok).toBe(true)
    expect(lookup).not.toHaveBeenCalled()
  })

  it('an unknown handle stops the save with the spelling message', async () => {
    expect(await checkProfileSave(form({ codeforcesHandle: 'zz_nobody' }), 'old', unknownHandle)).toEqual({
      ok: false,
      message: 'Codeforces doesn\'t know "zz_nobody" — check the spelling.',
    })
  })

  it.each([
    ['busy or offline', offline],
    ['failing without a code', () => Promise.reject('boom')],
  ])('a judge %s lets the handle through unchecked', async (_case, lookup) => {
    expect(await checkProfileSave(form({ codeforcesHandle: 'new_handle' }), 'old', lookup)).toEqual({
      ok: true,
      patch: form({ codeforcesHandle: 'new_handle' }),
    })
  })
})

describe('checkProfileSave: the LeetCode username and the text fields', () => {
  it.each([
    ['a dot', 'a.b', false],
    ['25 characters', 'x'.repeat(25), false],
    ['a space', 'a b', false],
    ['one character', 'a', true],
    ['underscore and hyphen', 'a_b-c', true],
  ])('a username with %s passes: %s', async (_case, typed, passes) => {
    const result = await checkProfileSave(form({ leetcodeHandle: typed }), '', known)
    expect(result.ok ? true : result.message).toBe(passes ? true : "That doesn't look like a valid LeetCode username.")
  })

  it('saves the username trimmed, an empty one as the empty text, and the texts as typed', async () => {
    const typed = form({
      displayName: '  Ada ',
      headline: ' CP ',
      leetcodeHandle: '  ada_l  ',
      targetCompanies: 'Acme, Globex ',
    })
    expect(await checkProfileSave(typed, '', known)).toEqual({ ok: true, patch: { ...typed, leetcodeHandle: 'ada_l' } })
    expect(await checkProfileSave(form({ leetcodeHandle: '   ' }), '', known)).toEqual({ ok: true, patch: form({}) })
  })

  it('fills every field from the profile, missing or non-text values as the empty text', () => {
    expect(
      fieldsFromProfile({ displayName: 'Ada', gradYear: '2027', photoURL: null, college: 7 as unknown as string }),
    ).toEqual(form({ displayName: 'Ada', gradYear: '2027' }))
  })
})

describe('photo and password rules', () => {
  it.each([
    [{ type: 'image/png', size: 5_242_880 }, null],
    [{ type: 'image/jpeg', size: 5_242_881 }, 'Image must be under 5MB.'],
    [{ type: 'text/plain', size: 10 }, 'Please choose an image file.'],
    [{ type: '', size: 10 }, 'Please choose an image file.'],
  ])('photo %j: %j', (file, problem) => {
    expect(photoProblem(file)).toBe(problem)
  })

  it.each([
    ['12345', '54321', 'New password should be at least 6 characters.'],
    ['123456', '1234567', "Passwords don't match."],
    ['123456', '123456', null],
  ])('new %j with confirmation %j: %j', (next, confirm, problem) => {
    expect(passwordProblem(next, confirm)).toBe(problem)
  })

  it.each([
    [{ code: 'auth/wrong-password' }, 'Current password is incorrect.'],
    [{ code: 'auth/invalid-credential' }, 'Current password is incorrect.'],
    [{ code: 'auth/too-many-requests' }, "Couldn't update password."],
    [new Error('No authenticated email/password account.'), "Couldn't update password."],
    [null, "Couldn't update password."],
  ])('password failure %j reads %j', (e, text) => {
    expect(passwordErrorMessage(e)).toBe(text)
  })
})
