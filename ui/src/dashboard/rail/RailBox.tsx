import type { ReactNode } from 'react'

export interface RailBoxProps {
  title: ReactNode
  action?: ReactNode
  children?: ReactNode
}

export function RailBox({ title, action, children }: RailBoxProps) {
  return (
    <section
      className="rail-box rounded-2xl border p-4"
      style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}
    >
      <header className="mb-3 flex items-center justify-between gap-2">
        <h2 className="flex items-center gap-2 text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          {title}
        </h2>
        {action}
      </header>
      {children}
    </section>
  )
}
