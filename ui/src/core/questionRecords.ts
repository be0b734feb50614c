// Browser-local records of a question that more than one workspace keeps: whether its gated texts
// are shown, and the user's personal notes. The user part is the signed-in uid, or "guest".

export const revealKey = (section: string, slug: string, uid: string) => `quarn:reveal:${section}:${slug}:${uid}`
export const qnotesKey = (section: string, slug: string, uid: string) => `quarn:qnotes:${section}:${slug}:${uid}`

export interface Reveal {
  solution: boolean
  editorial: boolean
}

export function parseReveal(text: string | null): Reveal {
  try {
    const value = text === null ? null : (JSON.parse(text) as unknown)
    if (typeof value === 'object' && value !== null) {
      const v = value as Record<string, unknown>
      return { solution: v.solution === true, editorial: v.editorial === true }
    }
  } catch {
    // an unreadable record counts as nothing revealed
  }
  return { solution: false, editorial: false }
}
