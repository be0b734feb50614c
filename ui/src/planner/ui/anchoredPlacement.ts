// Where a pop-up panel drawn in a portal stands beside the element it belongs to (its anchor).

import { useLayoutEffect, useState, type RefObject } from 'react'

export interface Placement {
  top: number
  left: number
  width: number
}

/**
 * The panel's place: `placement` of the anchor's rectangle and the window's width, worked out when
 * `open` turns true (and whenever `again` changes while it is), then on every resize and scroll.
 */
export function useAnchoredPlacement(
  anchor: RefObject<HTMLElement | null>,
  open: boolean,
  placement: (rect: DOMRect, windowWidth: number) => Placement,
  initial: Placement,
  again?: unknown,
): Placement {
  const [pos, setPos] = useState(initial)
  useLayoutEffect(() => {
    if (!open) return
    const place = () => {
      const rect = anchor.current?.getBoundingClientRect()
      if (rect) setPos(placement(rect, window.innerWidth))
    }
    place()
    window.addEventListener('resize', place)
    window.addEventListener('scroll', place, true)
    return () => {
      window.removeEventListener('resize', place)
      window.removeEventListener('scroll', place, true)
    }
  }, [anchor, open, placement, again])
  return pos
}

/** The style of a pop-up panel at `pos`: over the page, on the surface colour, with its border. */
export const panelStyle = (pos: Placement) =>
  ({ ...pos, zIndex: 9999, background: 'var(--surface)', borderColor: 'var(--line)' }) as const
