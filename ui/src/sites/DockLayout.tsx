// A problem panel docked beside a scratch code runner (left, right or below it), or the runner alone
// when the panel is hidden; each dock keeps its own split ratio under a storage key prefix.

import type { ReactNode } from 'react'
import { SplitPane } from '@/core/components/SplitPane'
import { CodeRunner } from '@/runner'
import type { PanelDock } from './PanelSettingsMenu'

/** Split pane of each dock: which pane comes first, and the ratio's initial value and limits. */
export const DOCK_SPLITS = {
  left: { direction: 'horizontal', initial: 0.42, min: 0.25, max: 0.62 },
  right: { direction: 'horizontal', initial: 0.58, min: 0.38, max: 0.75 },
  bottom: { direction: 'vertical', initial: 0.55, min: 0.3, max: 0.75 },
} as const

export interface DockLayoutProps {
  dock: PanelDock
  /** The split ratio of a dock lives under this + "." + the dock. */
  splitKeyPrefix: string
  panel: ReactNode
  runner: ReactNode
}

export function DockLayout({ dock, splitKeyPrefix, panel, runner }: DockLayoutProps) {
  if (dock === 'hidden') return <>{runner}</>
  const split = DOCK_SPLITS[dock]
  return (
    <SplitPane
      key={dock}
      a={dock === 'left' ? panel : runner}
      b={dock === 'left' ? runner : panel}
      direction={split.direction}
      storageKey={`${splitKeyPrefix}.${dock}`}
      initial={split.initial}
      min={split.min}
      max={split.max}
      className="h-full"
    />
  )
}

export interface ScratchRunnerProps {
  slug: string
  section: string
  /** Left out, the runner names nothing (a contest keeps its problems anonymous). */
  title?: string
  showTimer: boolean
  onAttempt?: () => void
}

/** A code runner for a problem judged elsewhere: no tests of its own, re-created for another slug. */
export function ScratchRunner({ slug, section, title, showTimer, onAttempt }: ScratchRunnerProps) {
  return (
    <div className="h-full min-h-0">
      <CodeRunner
        key={slug}
        question={{ slug, section, ...(title === undefined ? {} : { title }), hiddenInSidecar: 0 }}
        section={section}
        tests={[]}
        visibleTests={[]}
        hiddenTests={[]}
        showTimer={showTimer}
        onAttempt={onAttempt}
        // a docked pane clips: a runner taller than it loses its test cases under the panel
        fill
      />
    </div>
  )
}
