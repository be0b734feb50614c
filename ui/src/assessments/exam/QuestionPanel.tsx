// The answer panel of the open question, chosen by its kind. Memoised: the page re-renders on
// every clock beat, the panel only when what it is given changes.

import { forwardRef, memo } from 'react'
import { CfPanel } from './CfPanel'
import { CodingPanel } from './CodingPanel'
import { ConceptPanel } from './ConceptPanel'
import { LeetCodeExamPanel } from './LeetCodeExamPanel'
import type { PanelHandle, PanelKind, PanelProps } from './panelTypes'
import { SqlPanel } from './SqlPanel'

export const QuestionPanel = memo(
  forwardRef<PanelHandle, PanelProps & { kind: PanelKind }>(function QuestionPanel({ kind, ...props }, ref) {
    switch (kind) {
      case 'concept':
        return <ConceptPanel ref={ref} {...props} />
      case 'sql':
        return <SqlPanel ref={ref} {...props} />
      case 'cf':
        return <CfPanel ref={ref} {...props} />
      case 'leetcode':
        return <LeetCodeExamPanel ref={ref} {...props} />
      default:
        return <CodingPanel ref={ref} {...props} />
    }
  }),
)
