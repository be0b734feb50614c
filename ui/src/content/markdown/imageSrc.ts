import { SITE_BASE } from '../site'

/** Content images are written relative to the maker's site; absolute and inline ones stay. */
export function resolveImageSrc(src: string | undefined | null): string {
  const value = src ?? ''
  if (value === '' || /^(?:https?|data|blob):/i.test(value)) return value
  return value.startsWith('/') ? SITE_BASE + value : `${SITE_BASE}/${value}`
}
