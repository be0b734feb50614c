// The judge handles a user linked in their profile, read by features that cannot reach the account
// module (it sits above them): the profile record lives in the meta store under "profile:<uid>".

import { useEffect, useState } from 'react'
import { dbGetMeta } from '@/core/lib/db'
import { useSessionUser } from '@/core/session'

export function profileKey(uid: string): string {
  return 'profile:' + uid
}

export interface ProfileHandles {
  codeforcesHandle: string
  leetcodeHandle: string
}

const handleOf = (value: unknown) => (typeof value === 'string' ? value.trim() : '')

/** The handles of `uid`'s stored profile; a missing or unreadable record has none. */
export async function readProfileHandles(uid: string): Promise<ProfileHandles> {
  try {
    const text = await dbGetMeta(profileKey(uid))
    const record = text ? (JSON.parse(text) as Record<string, unknown> | null) : null
    return { codeforcesHandle: handleOf(record?.codeforcesHandle), leetcodeHandle: handleOf(record?.leetcodeHandle) }
  } catch {
    return { codeforcesHandle: '', leetcodeHandle: '' }
  }
}

/** The signed-in user's handles; null until they are read (and without a user). */
export function useProfileHandles(): ProfileHandles | null {
  const uid = useSessionUser()?.uid ?? null
  const [read, setRead] = useState<{ uid: string; handles: ProfileHandles } | null>(null)
  useEffect(() => {
    if (!uid) return
    let live = true
    void readProfileHandles(uid).then((handles) => {
      if (live) setRead({ uid, handles })
    })
    return () => {
      live = false
    }
  }, [uid])
  return read && read.uid === uid ? read.handles : null
}
