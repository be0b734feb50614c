import { forwardRef } from 'react'
import type { PanelHandle, PanelProps } from './panelTypes'

export const SqlPanel = forwardRef<PanelHandle, PanelProps>(function SqlPanel() {
  return null
})
