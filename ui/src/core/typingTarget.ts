/** Whether a key event's target is a place where someone types (so page shortcuts stay out of it). */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false
  return (
    target.tagName === 'INPUT' ||
    target.tagName === 'TEXTAREA' ||
    target.isContentEditable ||
    target.closest('[contenteditable="true"], [contenteditable=""], [contenteditable="plaintext-only"]') !== null
  )
}
