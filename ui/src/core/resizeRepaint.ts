// The web view sometimes leaves stale pixels after a resize; touching the root's transform once per
// burst of resize events forces one full repaint.

export function installResizeRepaint(target: Window = window): () => void {
  let frame: number | null = null
  const onResize = () => {
    if (frame !== null) target.cancelAnimationFrame(frame)
    frame = target.requestAnimationFrame(() => {
      frame = null
      const root = target.document.documentElement
      const previous = root.style.transform
      root.style.transform = 'translateZ(0)'
      void root.offsetHeight
      root.style.transform = previous
    })
  }
  target.addEventListener('resize', onResize)
  return () => {
    target.removeEventListener('resize', onResize)
    if (frame !== null) target.cancelAnimationFrame(frame)
  }
}
