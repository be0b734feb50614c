import { useCallback, useSyncExternalStore } from 'react'

function queryList(query: string): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null
  try {
    return window.matchMedia(query)
  } catch {
    return null
  }
}

/** Whether `query` matches now, following changes; false where the window offers no media queries. */
export function useMediaQuery(query: string): boolean {
  const subscribe = useCallback(
    (notify: () => void) => {
      const list = queryList(query)
      if (!list) return () => undefined
      if (typeof list.addEventListener === 'function') {
        list.addEventListener('change', notify)
        return () => list.removeEventListener('change', notify)
      }
      // older web views only offer the listener interface
      list.addListener?.(notify)
      return () => list.removeListener?.(notify)
    },
    [query],
  )
  const snapshot = useCallback(() => queryList(query)?.matches ?? false, [query])
  return useSyncExternalStore(subscribe, snapshot, () => false)
}

export const useIsTablet = () => useMediaQuery('(min-width: 768px)')
export const useIsDesktop = () => useMediaQuery('(min-width: 1024px)')
export const usePrefersReducedMotion = () => useMediaQuery('(prefers-reduced-motion: reduce)')
