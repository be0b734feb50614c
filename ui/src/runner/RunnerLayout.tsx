// How the runner lays out its editor and console: one above the other, side by side, or the editor
// alone with the coach floating over it. The choice is remembered for every question, and each
// split layout remembers its own divider position.

import { useState, type ReactNode } from 'react'
import { Columns2, Maximize2, Rows2, type LucideIcon } from 'lucide-react'
import { readLocal, writeLocal } from '@/core/storage'
import { SplitPane } from '@/core/components/SplitPane'

export type RunnerLayout = 'vertical' | 'horizontal' | 'zen'

const LAYOUT_KEY = 'quarn.runner.layout'

/** The layout picker's buttons, in order. */
export const LAYOUTS: readonly (readonly [RunnerLayout, LucideIcon, string])[] = [
  ['vertical', Rows2, 'Editor above console'],
  ['horizontal', Columns2, 'Editor beside console'],
  ['zen', Maximize2, 'Editor only'],
]

/** Where the divider starts in a split layout never dragged before: the editor's share. */
const FIRST_SPLIT = { vertical: 0.62, horizontal: 0.55 } as const

export interface RunnerLayoutState {
  layout: RunnerLayout
  setLayout: (next: RunnerLayout) => void
  /** The coach floats over the editor in the zen layout. */
  zenChat: boolean
  setZenChat: (open: boolean) => void
}

export function useRunnerLayout(): RunnerLayoutState {
  const [layout, setLayoutState] = useState<RunnerLayout>(() => {
    const stored = readLocal(LAYOUT_KEY)
    return stored === 'horizontal' || stored === 'zen' ? stored : 'vertical'
  })
  const [zenChat, setZenChat] = useState(false)
  const setLayout = (next: RunnerLayout) => {
    setLayoutState(next)
    writeLocal(LAYOUT_KEY, next)
  }
  return { layout, setLayout, zenChat, setZenChat }
}

export function RunnerPanes({
  layout,
  zenChat,
  editor,
  consolePane,
  coach,
}: {
  layout: RunnerLayout
  zenChat: boolean
  editor: ReactNode
  consolePane: ReactNode
  coach: ReactNode
}) {
  if (layout === 'zen')
    return (
      <>
        {editor}
        {zenChat && (
          <div
            className="absolute right-3 bottom-3 z-10 flex h-[70%] w-[380px] flex-col overflow-hidden rounded-xl border border-[var(--line)] bg-[var(--surface)] shadow-xl"
            data-testid="zen-chat"
          >
            {coach}
          </div>
        )}
      </>
    )
  return (
    <SplitPane
      key={layout}
      a={editor}
      b={consolePane}
      direction={layout}
      storageKey={`quarn.runner.split.${layout}`}
      initial={FIRST_SPLIT[layout]}
      className="h-full"
    />
  )
}
