import { forwardRef } from 'react'
import type { PanelHandle, PanelProps } from './panelTypes'

export const CfPanel = forwardRef<PanelHandle, PanelProps>(function CfPanel() {
  return null
})
