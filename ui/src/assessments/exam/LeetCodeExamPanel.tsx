import { forwardRef } from 'react'
import type { PanelHandle, PanelProps } from './panelTypes'

export const LeetCodeExamPanel = forwardRef<PanelHandle, PanelProps>(function LeetCodeExamPanel() {
  return null
})
