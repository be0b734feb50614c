// The profile record of a user, kept as compact JSON text in the meta store under "profile:<uid>".
// Every write reads the stored record afresh, overlays the change and writes the whole record back;
// the operations of one user run one at a time so two overlapping updates cannot lose one.

import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { profileKey } from '@/core/profileHandles'

export interface UserProfile {
  displayName?: string
  photoURL?: string | null
  headline?: string
  college?: string
  branch?: string
  gradYear?: string
  codeforcesHandle?: string
  leetcodeHandle?: string
  targetCompanies?: string
  [member: string]: unknown
}

/** The stored record; absent or empty text is an empty record. Read and parse failures reject. */
export async function readStoredProfile(uid: string): Promise<UserProfile> {
  const text = await dbGetMeta(profileKey(uid))
  if (!text) return {}
  return JSON.parse(text) as UserProfile
}

export function writeStoredProfile(uid: string, record: UserProfile): Promise<null> {
  return dbSetMeta(profileKey(uid), JSON.stringify(record))
}

const queues = new Map<string, Promise<unknown>>()

/** Runs `operation` after every earlier profile operation of `uid` has settled. */
export function withProfileLock<T>(uid: string, operation: () => Promise<T>): Promise<T> {
  const previous = queues.get(uid) ?? Promise.resolve()
  const run = previous.then(operation, operation)
  const tail = run.catch(() => undefined)
  queues.set(uid, tail)
  void tail.then(() => {
    if (queues.get(uid) === tail) queues.delete(uid)
  })
  return run
}

/** Read, overlay `patch`, write back; resolves with the written record. */
export function updateStoredProfile(uid: string, patch: (stored: UserProfile) => UserProfile): Promise<UserProfile> {
  return withProfileLock(uid, async () => {
    const stored = await readStoredProfile(uid)
    const next = { ...stored, ...patch(stored) }
    await writeStoredProfile(uid, next)
    return next
  })
}

function filled(value: unknown): boolean {
  return typeof value === 'string' && value.trim() !== ''
}

export function hasBothHandles(stored: UserProfile): boolean {
  return filled(stored.codeforcesHandle) && filled(stored.leetcodeHandle)
}

/** The handles of the cloud document that fill a stored handle which is empty after trimming. */
export function cloudHandlePatch(stored: UserProfile, doc: Record<string, unknown>): Partial<UserProfile> {
  const patch: Partial<UserProfile> = {}
  for (const key of ['codeforcesHandle', 'leetcodeHandle'] as const) {
    const cloud = typeof doc[key] === 'string' ? (doc[key] as string).trim() : ''
    if (cloud && !filled(stored[key])) patch[key] = cloud
  }
  return patch
}

/** The profile shown for a user: the account's name and no photo, overlaid with what is stored. */
export function loadedProfile(accountName: string | null | undefined, stored: UserProfile): UserProfile {
  return { displayName: accountName ?? '', photoURL: null, ...stored }
}
