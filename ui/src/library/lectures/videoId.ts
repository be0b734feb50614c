const ID = '([A-Za-z0-9_-]{11})'
const FORMS = [
  new RegExp(`youtube\\.com/watch\\?v=${ID}`),
  new RegExp(`youtu\\.be/${ID}`),
  new RegExp(`youtube\\.com/embed/${ID}`),
]

/** The 11-character video id of a bare id or a watch, short-link or embed address; else null. */
export function videoIdOf(text: string | null | undefined): string | null {
  if (!text) return null
  for (const form of FORMS) {
    const match = form.exec(text)
    if (match) return match[1]
  }
  return /^[A-Za-z0-9_-]{11}$/.test(text) ? text : null
}

export const watchAddress = (id: string) => `https://www.youtube.com/watch?v=${id}`
