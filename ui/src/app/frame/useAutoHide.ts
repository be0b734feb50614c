// Immersive mode: a part of the frame (the header or the rail) hides itself while the pointer is
// elsewhere and comes back over a thin hover strip. Only for precise hovering pointers; on touch
// screens the part stays put.

import { useCallback, useEffect, useRef, useState } from 'react'
import { useMediaQuery } from '@/core/mediaQuery'

export const FIRST_HIDE_MS = 1200
export const LEAVE_HIDE_MS = 450

export interface AutoHide {
  active: boolean
  hidden: boolean
  show: () => void
  scheduleHide: () => void
}

export function useAutoHide(requested: boolean): AutoHide {
  const canHover = useMediaQuery('(hover: hover) and (pointer: fine)')
  const active = requested && canHover
  const [hidden, setHidden] = useState(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)

  const clear = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current)
    timer.current = null
  }, [])

  const schedule = useCallback(
    (ms: number) => {
      clear()
      timer.current = setTimeout(() => {
        timer.current = null
        setHidden(true)
      }, ms)
    },
    [clear],
  )

  // Leaving immersive mode shows the part again, so that it starts shown when the mode returns.
  useEffect(() => {
    if (!active) return
    schedule(FIRST_HIDE_MS)
    return () => {
      clear()
      setHidden(false)
    }
  }, [active, schedule, clear])

  const show = useCallback(() => {
    clear()
    setHidden(false)
  }, [clear])

  const scheduleHide = useCallback(() => {
    if (active) schedule(LEAVE_HIDE_MS)
  }, [active, schedule])

  return { active, hidden: active && hidden, show, scheduleHide }
}
