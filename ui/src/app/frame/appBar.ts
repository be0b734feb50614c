// Routes that draw their own frame (or are full-screen workspaces) do not get the thin application
// bar: above a frame's header it would be a second, bare one. Plain text prefixes, so "/cp" also
// covers "/cp-sheet" and "/cp-solutions".
export const APP_BAR_SUPPRESSED_PREFIXES = [
  '/settings',
  '/cp',
  '/calendar',
  '/cp-sheet',
  '/cp-solutions',
  '/ide',
  '/submissions',
  '/revision',
  '/section',
  '/subjects',
  '/oa',
  '/notes',
  '/toolchains',
  '/search',
]

export function showsAppBar(pathname: string, signedIn: boolean): boolean {
  if (!signedIn) return false
  if (pathname === '/') return false
  return !APP_BAR_SUPPRESSED_PREFIXES.some((prefix) => pathname.startsWith(prefix))
}
