// Closing a pop-up (menu, dropdown, pop-over) from outside it.

import { useEffect, useRef } from 'react'

/**
 * While `open`: a mouse press on a target `inside` does not claim calls `onOutside`; with `onMove`,
 * every resize of the window and every scroll anywhere in the page (seen as it goes down) calls it.
 * The latest callbacks are the ones called.
 */
export function useDismiss(
  open: boolean,
  inside: (target: Node) => boolean,
  onOutside: () => void,
  onMove?: () => void,
) {
  const latest = useRef({ inside, onOutside, onMove })
  useEffect(() => {
    latest.current = { inside, onOutside, onMove }
  })
  const follows = onMove !== undefined
  useEffect(() => {
    if (!open) return
    const onPress = (e: MouseEvent) => {
      if (!latest.current.inside(e.target as Node)) latest.current.onOutside()
    }
    const moved = () => latest.current.onMove?.()
    document.addEventListener('mousedown', onPress)
    if (follows) {
      window.addEventListener('resize', moved)
      window.addEventListener('scroll', moved, true)
    }
    return () => {
      document.removeEventListener('mousedown', onPress)
      window.removeEventListener('resize', moved)
      window.removeEventListener('scroll', moved, true)
    }
  }, [open, follows])
}
