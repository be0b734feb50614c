import type { Proctoring } from '@/assessments/useOAAttempt'

export interface ExamGateProps {
  title: string | null | undefined
  proctoring: Proctoring | null | undefined
  onStart(): void
  onCancel(): void
}

export function ExamGate(props: ExamGateProps) {
  void props
  return null
}
