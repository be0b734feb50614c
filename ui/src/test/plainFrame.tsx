import type { FrameParts, PageFrameProps } from '@/core/frameParts'

/** A page frame that shows only the page's title, its subtitle (test id "subtitle") and its body. */
export function PlainFrame({ title, subtitle, children }: PageFrameProps) {
  return (
    <main>
      <h1>{title}</h1>
      <p data-testid="subtitle">{subtitle}</p>
      {children}
    </main>
  )
}

/** Frame parts with the plain frame as the page shell, and no sidebar or user menu. */
export const plainFrameParts: FrameParts = { Sidebar: () => null, UserMenu: () => null, PageShell: PlainFrame }

/** Frame parts whose page shell shows only the page's header actions and its body. */
export const bareFrameParts: FrameParts = {
  Sidebar: () => null,
  UserMenu: () => null,
  PageShell: ({ actions, children }: PageFrameProps) => (
    <div>
      {actions}
      {children}
    </div>
  ),
}
