import { listen, type UnlistenFn } from './ipc'

/**
 * Calls `handler` with true when the window running the page gains the focus and false when it
 * loses it. Resolves with one function that removes both listeners.
 */
export async function onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn> {
  const [offFocus, offBlur] = await Promise.all([
    listen<null>('window://focus', () => handler(true)),
    listen<null>('window://blur', () => handler(false)),
  ])
  return () => {
    offFocus()
    offBlur()
  }
}
