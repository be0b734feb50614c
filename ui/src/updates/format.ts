// Texts shown by the update dialog and the settings page's update card.

export function formatBytes(n: number | null | undefined): string {
  if (n == null || !Number.isFinite(n)) return '—'
  if (n < 1024) return `${n} B`
  if (n < 1024 ** 2) return `${(n / 1024).toFixed(1)} KB`
  if (n < 1024 ** 3) return `${(n / 1024 ** 2).toFixed(1)} MB`
  return `${(n / 1024 ** 3).toFixed(2)} GB`
}

/**
 * The branch is chosen on the unrounded value and minutes are split off only after rounding up, so
 * 119.5 s reads "2m 0s" and never "1m 60s".
 */
export function formatSeconds(s: number | null | undefined): string {
  if (s == null || !Number.isFinite(s)) return '—'
  if (s < 60) return `${Math.ceil(s)}s`
  const t = Math.ceil(s)
  return `${Math.floor(t / 60)}m ${t % 60}s`
}

/**
 * A release's date for display: a parsable date in the user's locale, else the text before its first
 * space (the native display form "2026-09-04 14:29:13.863 +00:00:00" is not a date JavaScript reads).
 */
export function releaseDateText(text: string | null | undefined, locale?: string): string | null {
  if (!text) return null
  const when = new Date(text)
  if (!Number.isNaN(when.getTime()))
    return when.toLocaleDateString(locale, { year: 'numeric', month: 'long', day: 'numeric' })
  const head = text.split(' ')[0]
  return head === '' ? null : head
}

export { errorText } from '@/core/errorText'
