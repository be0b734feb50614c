// Browser-local storage for page state that is not user data. A storage that throws (disabled,
// full, private mode) must never break a page, so every access is wrapped.

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value)
  } catch {
    // not remembered; the page goes on with its in-memory value
  }
}
