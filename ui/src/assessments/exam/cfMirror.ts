// The judge's problem pages are also served by a mirror host (a setting; none in some builds). The
// mirror answers the same paths, so switching is a change of host name only.

import { settings } from '@/core/settings'
import { CODEFORCES_SITE } from '@/sites'

function hostNameOf(address: string): string {
  try {
    return new URL(address).hostname.toLowerCase()
  } catch {
    return ''
  }
}

export const CODEFORCES_HOST_NAME = hostNameOf(CODEFORCES_SITE)
export const MIRROR_HOST = settings.codeforcesMirrorHost.trim().toLowerCase()

/**
 * `address` with the judge's host name (with or without "www.") replaced by `mirrorHost`; any other
 * address, or no mirror, leaves it as it is.
 */
export function mirrorAddress(address: string, mirrorHost = MIRROR_HOST, mainHost = CODEFORCES_HOST_NAME): string {
  if (!address || !mirrorHost || !mainHost) return address
  let url: URL
  try {
    url = new URL(address)
  } catch {
    return address
  }
  const host = url.hostname.toLowerCase()
  if (host !== mainHost && host !== `www.${mainHost}`) return address
  url.hostname = mirrorHost
  return url.toString()
}
