import { ThemeToggle } from '@/core/ThemeToggle'

export function AppHeader() {
  return (
    <header
      className="sticky top-0 z-10 flex items-center justify-between border-b px-6 py-3"
      style={{ borderColor: 'var(--line)', background: 'var(--surface)' }}
    >
      <a href="#/" className="font-display text-lg font-semibold" style={{ color: 'var(--ink)' }}>
        Quarn
      </a>
      <ThemeToggle />
    </header>
  )
}
