import { readLocal, writeLocal } from './storage'

export type Theme = 'light' | 'dark'

export const THEME_KEY = 'quarn:theme'

/** The stored choice when it is exactly "light" or "dark", else the operating system's preference. */
export function initialTheme(): Theme {
  const stored = readLocal(THEME_KEY)
  if (stored === 'light' || stored === 'dark') return stored
  try {
    if (typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches)
      return 'dark'
  } catch {
    // no media queries: light
  }
  return 'light'
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute('data-theme', theme)
  writeLocal(THEME_KEY, theme)
}
