import type { ReactNode } from 'react'
import { frameParts } from '@/app/frame/parts'
import { FramePartsProvider } from '@/core/frameParts'

/** The application's own frame parts, as the root provides them. */
export function WithFrame({ children }: { children: ReactNode }) {
  return <FramePartsProvider parts={frameParts}>{children}</FramePartsProvider>
}
