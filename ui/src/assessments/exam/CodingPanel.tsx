import { forwardRef } from 'react'
import type { PanelHandle, PanelProps } from './panelTypes'

export const CodingPanel = forwardRef<PanelHandle, PanelProps>(function CodingPanel() {
  return null
})
