// The rules of the settings page's profile form: which fields it edits, how the two judge handles
// are read and checked before a save, and the limits on a new photo and a new password.

import { getCodeforcesProfile, handleFromInput } from '@/sites'
import type { UserProfile } from '../auth/profile'

export const PROFILE_FIELDS = [
  'displayName',
  'headline',
  'college',
  'branch',
  'gradYear',
  'codeforcesHandle',
  'leetcodeHandle',
  'targetCompanies',
] as const

export type ProfileField = (typeof PROFILE_FIELDS)[number]
export type ProfileFields = Record<ProfileField, string>

export const CODEFORCES_HANDLE = /^[A-Za-z0-9_.-]{2,24}$/
export const LEETCODE_USERNAME = /^[A-Za-z0-9_-]{1,24}$/
export const MAX_PHOTO_BYTES = 5 * 1024 * 1024
export const MIN_PASSWORD_LENGTH = 6

export function fieldsFromProfile(profile: UserProfile | null): ProfileFields {
  const fields = {} as ProfileFields
  for (const key of PROFILE_FIELDS) {
    const value = profile?.[key]
    fields[key] = typeof value === 'string' ? value : ''
  }
  return fields
}

export type CheckedSave = { ok: true; patch: ProfileFields } | { ok: false; message: string }

/**
 * The record to save, or the message that stops the save. A new Codeforces handle is looked up
 * first: an unknown one stops the save, while a judge that cannot be reached lets it through
 * unchecked. Text fields are saved as typed; the handles as read.
 */
export async function checkProfileSave(
  fields: ProfileFields,
  storedCodeforcesHandle: string | undefined,
  lookup: (handle: string) => Promise<unknown> = getCodeforcesProfile,
): Promise<CheckedSave> {
  const codeforcesHandle = handleFromInput(fields.codeforcesHandle)
  if (codeforcesHandle !== '' && codeforcesHandle !== (storedCodeforcesHandle ?? '')) {
    const problem = await codeforcesHandleProblem(codeforcesHandle, lookup)
    if (problem) return { ok: false, message: problem }
  }
  const leetcodeHandle = fields.leetcodeHandle.trim()
  if (leetcodeHandle !== '' && !LEETCODE_USERNAME.test(leetcodeHandle)) {
    return { ok: false, message: "That doesn't look like a valid LeetCode username." }
  }
  return { ok: true, patch: { ...fields, codeforcesHandle, leetcodeHandle } }
}

/**
 * Why a Codeforces handle may not go into the profile, or null: it must look like a handle and the
 * judge must know it. A judge that cannot be reached or is busy lets it through unchecked.
 */
export async function codeforcesHandleProblem(
  handle: string,
  lookup: (handle: string) => Promise<unknown> = getCodeforcesProfile,
): Promise<string | null> {
  if (!CODEFORCES_HANDLE.test(handle)) return "That doesn't look like a valid Codeforces handle."
  try {
    await lookup(handle)
  } catch (e) {
    if (judgeDoesNotKnow(e)) return `Codeforces doesn't know "${handle}" — check the spelling.`
  }
  return null
}

// The judge's refusal quotes the handle, so a handle such as "pirate" or "limitless" can read like a
// busy answer; the judge saying "not found" is what counts.
function judgeDoesNotKnow(e: unknown): boolean {
  const failure = e as { code?: unknown; message?: unknown } | null
  if (failure?.code === 'not_found') return true
  return failure?.code === 'busy' && /\bnot found\b/i.test(String(failure.message ?? ''))
}

/** Why a chosen photo is refused, or null when it may be saved. */
export function photoProblem(file: { type: string; size: number }): string | null {
  if (!file.type.startsWith('image/')) return 'Please choose an image file.'
  if (file.size > MAX_PHOTO_BYTES) return 'Image must be under 5MB.'
  return null
}

/** Why a new password is refused, or null. Length is judged before the confirmation. */
export function passwordProblem(next: string, confirm: string): string | null {
  if (next.length < MIN_PASSWORD_LENGTH) return 'New password should be at least 6 characters.'
  if (next !== confirm) return "Passwords don't match."
  return null
}

export function passwordErrorMessage(e: unknown): string {
  const code = (e as { code?: unknown } | null)?.code
  return code === 'auth/wrong-password' || code === 'auth/invalid-credential'
    ? 'Current password is incorrect.'
    : "Couldn't update password."
}
