import { logoUrl } from '@/core/logo'

export function AppLogo({ size = 32, showWordmark = true }: { size?: number; showWordmark?: boolean }) {
  return (
    <span className="flex min-w-0 items-center gap-2.5">
      <img
        src={logoUrl}
        alt="Quarn"
        width={size}
        height={size}
        draggable={false}
        className="shrink-0 rounded-lg"
        style={{ width: size, height: size }}
      />
      {showWordmark && <span className="font-display truncate text-lg font-bold tracking-tight text-white">Quarn</span>}
    </span>
  )
}
