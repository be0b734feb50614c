import type { PageFrameProps } from '@/core/frameParts'

function PlainShell({ title, subtitle, children }: PageFrameProps) {
  return (
    <main>
      <h1>{title}</h1>
      {subtitle && <p>{subtitle}</p>}
      {children}
    </main>
  )
}

/** Frame parts that show a page's title, subtitle and body, and no sidebar or user menu. */
export const plainFrameParts = { Sidebar: () => null, UserMenu: () => null, PageShell: PlainShell }
