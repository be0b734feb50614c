import { useCallback, useEffect, useRef, useState } from 'react'
import { dbGetMeta, dbListProgress, dbSetMeta, dbSetProgress } from '@/core/lib/db'
import { useSessionUser } from '@/core/session'

type Statuses = Record<string, string>
type Favorites = Record<string, true>

export const bankFavoritesKey = (uid: string, section: string) => `bankfav:${uid}:${section}`

function parseFavorites(text: string | null): Favorites {
  if (text === null) return {}
  try {
    const value = JSON.parse(text) as unknown
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Favorites) : {}
  } catch (e) {
    console.warn('[useBankProgress] unreadable favourites:', e)
    return {}
  }
}

interface Loaded {
  key: string | null
  statuses: Statuses
  favorites: Favorites
}

const NOTHING: Loaded = { key: null, statuses: {}, favorites: {} }

export interface BankProgress {
  loading: boolean
  isSolved: (slug: string) => boolean
  isAttempted: (slug: string) => boolean
  isFavorite: (slug: string) => boolean
  toggleFavorite: (slug: string) => void
  setSolved: (slug: string, flag: boolean) => void
  toggleSolved: (slug: string) => void
  markAttempted: (slug: string) => void
  solvedCount: number
  favoritesCount: number
}

/** The signed-in user's statuses and favourites of one bank. */
export function useBankProgress(section: string): BankProgress {
  const user = useSessionUser()
  const uid = user?.uid ?? null
  const key = uid === null ? null : bankFavoritesKey(uid, section)
  // what was loaded, tagged with the bank it belongs to, so a change of user or bank shows nothing
  // of the previous one while its own load runs
  const [loaded, setLoaded] = useState<Loaded>(NOTHING)
  const shown = loaded.key === key ? loaded : NOTHING
  const loading = key !== null && loaded.key !== key
  // mirrors, so several changes in one event build on each other
  const statusesRef = useRef<Statuses>({})
  const favoritesRef = useRef<Favorites>({})
  // The favourites are written whole: until their read succeeds, a write would replace a list the
  // page never saw.
  const favoritesReadRef = useRef(false)

  useEffect(() => {
    statusesRef.current = {}
    favoritesRef.current = {}
    favoritesReadRef.current = false
    if (uid === null || key === null) return
    let current = true
    void Promise.allSettled([dbListProgress(uid, section), dbGetMeta(key)]).then(([listed, stored]) => {
      if (!current) return
      if (listed.status === 'fulfilled') statusesRef.current = { ...listed.value, ...statusesRef.current }
      else console.warn('[useBankProgress] load failed:', listed.reason)
      if (stored.status === 'fulfilled') {
        favoritesReadRef.current = true
        favoritesRef.current = parseFavorites(stored.value)
      } else console.warn('[useBankProgress] load failed:', stored.reason)
      setLoaded({ key, statuses: statusesRef.current, favorites: favoritesRef.current })
    })
    return () => {
      current = false
    }
  }, [uid, section, key])

  const show = useCallback(
    () =>
      setLoaded((prev) =>
        prev.key === key ? { key, statuses: statusesRef.current, favorites: favoritesRef.current } : prev,
      ),
    [key],
  )

  const writeStatus = useCallback(
    (slug: string, status: string) => {
      if (uid === null) return
      statusesRef.current = { ...statusesRef.current, [slug]: status }
      show()
      dbSetProgress(uid, slug, status).catch((e: unknown) => console.warn('[useBankProgress] write failed:', e))
    },
    [uid, show],
  )

  const toggleFavorite = useCallback(
    (slug: string) => {
      if (uid === null) return
      const next = { ...favoritesRef.current }
      if (next[slug]) delete next[slug]
      else next[slug] = true
      favoritesRef.current = next
      show()
      if (!favoritesReadRef.current) {
        console.warn('[useBankProgress] favourites not written: the stored list could not be read')
        return
      }
      dbSetMeta(bankFavoritesKey(uid, section), JSON.stringify(next)).catch((e: unknown) =>
        console.warn('[useBankProgress] write failed:', e),
      )
    },
    [uid, section, show],
  )

  const solved = (slug: string) => statusesRef.current[slug] === 'solved'
  return {
    loading,
    isSolved: (slug) => shown.statuses[slug] === 'solved',
    isAttempted: (slug) => shown.statuses[slug] === 'attempted',
    isFavorite: (slug) => shown.favorites[slug] === true,
    toggleFavorite,
    setSolved: (slug, flag) => writeStatus(slug, flag ? 'solved' : 'attempted'),
    toggleSolved: (slug) => writeStatus(slug, solved(slug) ? 'attempted' : 'solved'),
    markAttempted: (slug) => {
      if (statusesRef.current[slug] === undefined) writeStatus(slug, 'attempted')
    },
    solvedCount: Object.values(shown.statuses).filter((s) => s === 'solved').length,
    favoritesCount: Object.keys(shown.favorites).length,
  }
}
