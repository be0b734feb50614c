import type { CSSProperties, ReactNode } from 'react'

const SKELETON_STYLE = `
.rvl-skel {
  background: linear-gradient(90deg,
    color-mix(in srgb, var(--text-soft) 10%, var(--surface)) 25%,
    color-mix(in srgb, var(--text-soft) 20%, var(--surface)) 37%,
    color-mix(in srgb, var(--text-soft) 10%, var(--surface)) 63%);
  background-size: 400% 100%;
  animation: rvl-shimmer-kf 1.6s ease-in-out infinite;
}
@keyframes rvl-shimmer-kf { from { background-position: 100% 50%; } to { background-position: 0% 50%; } }
@media (prefers-reduced-motion: reduce) {
  .rvl-skel { background: color-mix(in srgb, var(--text-soft) 14%, var(--surface)); animation: none; }
}
`

export function SkeletonStyle() {
  return <style>{SKELETON_STYLE}</style>
}

type Length = number | string

export function SkeletonBlock({
  width = '100%',
  height = 16,
  radius = 8,
  style,
  className = '',
}: {
  width?: Length
  height?: Length
  radius?: Length
  style?: CSSProperties
  className?: string
}) {
  return (
    <div className={`rvl-skel ${className}`} style={{ width, height, borderRadius: radius, flexShrink: 0, ...style }} />
  )
}

export function SkeletonLines({
  lines = 3,
  gap = 8,
  lastWidth = '60%',
  style,
}: {
  lines?: number
  gap?: number
  lastWidth?: Length
  style?: CSSProperties
}) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap, ...style }}>
      {Array.from({ length: lines }, (_, i) => (
        <SkeletonBlock key={i} height={11} width={i === lines - 1 ? lastWidth : '100%'} />
      ))}
    </div>
  )
}

export function SkeletonCard({ children, style }: { children?: ReactNode; style?: CSSProperties }) {
  return (
    <div
      className="rounded-xl border"
      style={{ padding: 16, background: 'var(--surface)', borderColor: 'var(--line)', ...style }}
    >
      {children}
    </div>
  )
}

export function QuestionPageSkeleton() {
  return (
    <div className="flex h-screen flex-col" aria-busy="true">
      <SkeletonStyle />
      <div className="flex items-center gap-3 border-b px-4 py-3" style={{ borderColor: 'var(--line)' }}>
        <SkeletonBlock width={90} height={14} />
        <SkeletonBlock width={220} height={16} />
        <SkeletonBlock width={60} height={18} radius={999} />
        <div className="ml-auto flex items-center gap-2">
          <SkeletonBlock width={32} height={32} />
          <SkeletonBlock width={32} height={32} />
          <SkeletonBlock width={90} height={32} radius={8} />
        </div>
      </div>
      <div className="flex min-h-0 flex-1">
        <div className="flex flex-1 flex-col" style={{ padding: 24, gap: 16 }}>
          <div className="flex gap-3">
            <SkeletonBlock width={80} height={14} />
            <SkeletonBlock width={70} height={14} />
            <SkeletonBlock width={90} height={14} />
          </div>
          <SkeletonLines lines={5} />
          <SkeletonBlock height={90} radius={12} />
          <SkeletonLines lines={3} />
        </div>
        <div className="flex flex-1 flex-col border-l" style={{ borderColor: 'var(--line)' }}>
          <div className="flex items-center justify-between p-3">
            <SkeletonBlock width={110} height={30} radius={8} />
            <SkeletonBlock width={30} height={30} radius={8} />
          </div>
          <SkeletonBlock height="auto" radius={0} style={{ flex: 1 }} />
        </div>
      </div>
    </div>
  )
}

export function NotesSkeleton({ minHeight = 260 }: { minHeight?: number }) {
  return (
    <div className="flex flex-col" style={{ minHeight, padding: 16, gap: 16 }} aria-busy="true">
      <SkeletonStyle />
      <SkeletonBlock width="55%" height={20} />
      <SkeletonLines lines={4} />
      <SkeletonBlock height={160} radius={12} />
      <SkeletonBlock width="40%" height={16} />
      <SkeletonLines lines={3} lastWidth="50%" />
    </div>
  )
}

export function RevisionPageSkeleton({ rows = 5 }: { rows?: number }) {
  return (
    <div className="flex flex-col gap-6" aria-busy="true">
      <SkeletonStyle />
      <div className="grid grid-cols-2 gap-3 md:grid-cols-3 lg:grid-cols-6">
        {Array.from({ length: 6 }, (_, i) => (
          <SkeletonCard key={i}>
            <SkeletonBlock width="40%" height={20} />
            <SkeletonBlock width="70%" height={10} style={{ marginTop: 10 }} />
          </SkeletonCard>
        ))}
      </div>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-3">
        {Array.from({ length: 3 }, (_, i) => (
          <SkeletonCard key={i}>
            <SkeletonBlock width={100} height={14} />
            <div className="mt-3 flex flex-col gap-2">
              {Array.from({ length: rows }, (_, r) => (
                <div
                  key={r}
                  className="flex items-center gap-3 rounded-lg border"
                  style={{ padding: 12, background: 'var(--paper)', borderColor: 'var(--line)' }}
                >
                  <div className="flex flex-1 flex-col gap-2">
                    <SkeletonBlock width="70%" height={11} />
                    <SkeletonBlock width="40%" height={9} />
                  </div>
                  <SkeletonBlock width={60} height={26} radius={8} />
                </div>
              ))}
            </div>
          </SkeletonCard>
        ))}
      </div>
    </div>
  )
}
