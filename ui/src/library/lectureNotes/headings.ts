// The contents list of a rendered note: its h1–h3 headings, each given an id it can be jumped to.

export interface NoteHeading {
  id: string
  text: string
  level: number
}

/** "h-" + the heading's text as a slug + "-" + its index; texts that give nothing still get an id. */
export function headingId(text: string, index: number): string {
  const slug = text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}_\s-]/gu, '')
    .trim()
    .replace(/\s+/g, '-')
  return slug ? `h-${slug}-${index}` : `h-${index}`
}

/** Collects the headings of `root`, giving an id to each that has none. */
export function collectHeadings(root: Element): NoteHeading[] {
  return Array.from(root.querySelectorAll('h1, h2, h3')).map((el, index) => {
    const text = el.textContent ?? ''
    if (!el.id) el.id = headingId(text, index)
    return { id: el.id, text, level: Number(el.tagName.slice(1)) }
  })
}

/** The topmost heading that lies in the top 30 % of the scrolling panel. */
export function currentHeading(panel: Element, headings: NoteHeading[]): string | null {
  const box = panel.getBoundingClientRect()
  const limit = box.top + box.height * 0.3
  for (const h of headings) {
    const el = panel.ownerDocument.getElementById(h.id)
    if (!el) continue
    const r = el.getBoundingClientRect()
    if (r.bottom >= box.top && r.top <= limit) return h.id
  }
  return null
}
