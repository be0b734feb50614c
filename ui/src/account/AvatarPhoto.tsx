import { useState, type ReactNode } from 'react'

/**
 * The profile photo inside an avatar, or the fallback (the initial) when there is none or it does not
 * load: a stored photo can be a data URL that no longer decodes, or an address that is gone.
 */
export function AvatarPhoto({ photo, fallback }: { photo: string | null | undefined; fallback: ReactNode }) {
  // Remembered per address, so a new photo gets its own chance to load.
  const [broken, setBroken] = useState<string | null>(null)
  if (!photo || photo === broken) return <>{fallback}</>
  return <img src={photo} alt="" className="h-full w-full object-cover" onError={() => setBroken(photo)} />
}
