import type { LucideIcon } from 'lucide-react'
import { PageShell } from './frame/PageShell'

export interface ComingSoonProps {
  title: string
  subtitle?: string
  icon?: LucideIcon
  description: string
}

export default function ComingSoonPage({ title, subtitle, icon: Icon, description }: ComingSoonProps) {
  return (
    <PageShell title={title} subtitle={subtitle}>
      <div
        className="flex flex-col items-center rounded-2xl border text-center"
        style={{ padding: 48, background: 'var(--surface)', borderColor: 'var(--line)' }}
      >
        {Icon && (
          <span
            className="mb-4 flex h-14 w-14 items-center justify-center rounded-2xl"
            style={{ background: 'color-mix(in srgb, var(--blue) 12%, transparent)', color: 'var(--blue)' }}
          >
            <Icon size={24} />
          </span>
        )}
        <h2 className="text-lg font-semibold">Coming soon</h2>
        <p className="mt-2 text-sm" style={{ color: 'var(--text-soft)', maxWidth: '24rem' }}>
          {description}
        </p>
      </div>
    </PageShell>
  )
}
