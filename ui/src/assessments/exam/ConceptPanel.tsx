import { forwardRef } from 'react'
import type { PanelHandle, PanelProps } from './panelTypes'

export const ConceptPanel = forwardRef<PanelHandle, PanelProps>(function ConceptPanel() {
  return null
})
