import { Moon, Sun } from 'lucide-react'
import { useTheme } from './ThemeContext'

export function themeToggleTitle(theme: string): string {
  return theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode'
}

/** The 36 px light/dark switch; `className` adds classes such as the header's "tool-fade". */
export function ThemeToggle({ className = '' }: { className?: string }) {
  const { theme, toggleTheme } = useTheme()
  const title = themeToggleTitle(theme)
  return (
    <button
      type="button"
      onClick={toggleTheme}
      title={title}
      aria-label={title}
      className={`theme-toggle-btn flex h-9 w-9 items-center justify-center rounded-xl border ${className}`}
      style={{ background: 'var(--surface)', borderColor: 'var(--line)' }}
    >
      {theme === 'dark' ? (
        <Sun size={16} style={{ color: 'var(--orange)' }} />
      ) : (
        <Moon size={16} style={{ color: 'var(--ink)' }} />
      )}
    </button>
  )
}
