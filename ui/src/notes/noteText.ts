// What the notes application reads from a note's Markdown text: heading ids, the outline,
// statistics, tags, and the rewrites of task boxes and image widths.

export function headingSlug(text: string): string {
  const slug = text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}_\s-]/gu, '')
    .trim()
    .replace(/\s+/g, '-')
  return slug || 'section'
}

/** Numbers repeated slugs within one note: intro, intro-2, intro-3. */
export function slugger(): (text: string) => string {
  const seen = new Map<string, number>()
  return (text) => {
    const base = headingSlug(text)
    const n = (seen.get(base) ?? 0) + 1
    seen.set(base, n)
    return n === 1 ? base : `${base}-${n}`
  }
}

const FENCE = /^\s*(```|~~~)/

/** Calls `fn` for every line outside fenced blocks, with its index. */
function eachProseLine(text: string, fn: (line: string, index: number) => void) {
  let fenced = false
  text.split('\n').forEach((line, i) => {
    if (FENCE.test(line)) {
      fenced = !fenced
      return
    }
    if (!fenced) fn(line, i)
  })
}

export interface OutlineEntry {
  id: string
  text: string
  depth: number
}

const HEADING = /^(#{1,6})\s+(.+?)\s*#*\s*$/
const NOTE_LINK = /\[\[([^\]|]+?)(?:\|([^\]]+?))?\]\]/g

export function headingText(raw: string): string {
  return raw.replace(NOTE_LINK, (_, target: string, label?: string) => (label ?? target).trim()).replace(/[*_`~]/g, '')
}

export function outline(text: string): OutlineEntry[] {
  const slug = slugger()
  const out: OutlineEntry[] = []
  eachProseLine(text, (line) => {
    const m = HEADING.exec(line)
    if (!m) return
    const plain = headingText(m[2]).trim()
    out.push({ id: slug(plain), text: plain, depth: m[1].length })
  })
  return out
}

export interface NoteStats {
  words: number
  characters: number
  charactersNoSpaces: number
  readingMinutes: number
  paragraphs: number
  codeBlocks: number
  images: number
  tables: number
  lines: number
  tasks: number
  doneTasks: number
}

const TASK = /^(\s*[-*+]\s+\[)([ xX])(\].*)$/

export function noteStats(text: string): NoteStats {
  const prose = text
    .replace(/```[\s\S]*?(```|$)/g, ' ')
    .replace(/`[^`\n]*`/g, ' ')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, ' ')
    .replace(/\]\([^)]*\)/g, ']')
    .replace(/[#>*_~`|-]/g, ' ')
  const words = prose.split(/\s+/).filter(Boolean).length
  let paragraphs = 0
  let inBlock = false
  let tasks = 0
  let doneTasks = 0
  let tableRows = 0
  let tables = 0
  eachProseLine(text, (line) => {
    const blank = line.trim() === ''
    const heading = HEADING.test(line)
    const tableRow = /^\s*\|.*\|\s*$/.test(line)
    if (tableRow) tableRows++
    if (/^\s*\|?\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*\|?\s*$/.test(line) && line.includes('-')) tables++
    const task = TASK.exec(line)
    if (task) {
      tasks++
      if (task[2] !== ' ') doneTasks++
    }
    if (blank || heading || tableRow) inBlock = false
    else if (!inBlock) {
      paragraphs++
      inBlock = true
    }
  })
  const fences = text.split('\n').filter((l) => l.startsWith('```')).length
  return {
    words,
    characters: text.length,
    charactersNoSpaces: text.replace(/\s/g, '').length,
    readingMinutes: Math.max(1, Math.round(words / 225)),
    paragraphs,
    codeBlocks: Math.floor(fences / 2),
    images: (text.match(/!\[[^\]]*\]\([^)]*\)/g) ?? []).length,
    tables: tableRows > 0 ? tables : 0,
    lines: text === '' ? 0 : text.split('\n').length,
    tasks,
    doneTasks,
  }
}

export function noteTags(text: string): string[] {
  const tags = new Set<string>()
  const prose = text.replace(/```[\s\S]*?(```|$)/g, ' ').replace(/`[^`\n]*`/g, ' ')
  for (const m of prose.matchAll(/(?:^|[\s([{])#(\p{L}[\p{L}\p{N}_/-]{0,48})/gu)) tags.add(m[1])
  return [...tags].sort()
}

/** Ticks or clears the n-th task line (0-based) outside fenced blocks. */
export function toggleTask(text: string, n: number, done: boolean): string {
  const lines = text.split('\n')
  let seen = -1
  eachProseLine(text, (line, i) => {
    const m = TASK.exec(line)
    if (!m) return
    seen++
    if (seen === n) lines[i] = `${m[1]}${done ? 'x' : ' '}${m[3]}`
  })
  return lines.join('\n')
}

const IMAGE = /!\[([^\]]*)\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+"([^"]*)")?\s*\)/g
const WIDTH_TITLE = /^=\d{2,4}(px|%)?$/

/** Sets (or with null removes) the width of the n-th image (0-based) outside fenced blocks. */
export function setImageWidth(text: string, n: number, width: number | null): string {
  const lines = text.split('\n')
  let seen = -1
  eachProseLine(text, (line, i) => {
    lines[i] = line.replace(IMAGE, (whole, alt: string, src: string, title?: string) => {
      seen++
      if (seen !== n) return whole
      if (width !== null) return `![${alt}](${src} "=${width}")`
      if (title !== undefined && !WIDTH_TITLE.test(title)) return `![${alt}](${src} "${title}")`
      return `![${alt}](${src})`
    })
  })
  return lines.join('\n')
}

/** The width an image title asks for ("=640", "=50%"), as a CSS length. */
export function imageWidth(title: string | null | undefined): string | null {
  const m = title ? /^=(\d{2,4})(px|%)?$/.exec(title) : null
  return m ? `${m[1]}${m[2] ?? 'px'}` : null
}

/** The file a note link names: full path, then path + ".md", then display name. */
export function resolveNoteLink(target: string, files: string[], display: (p: string) => string): string | null {
  const t = target.trim().toLowerCase()
  return (
    files.find((p) => p.toLowerCase() === t) ??
    files.find((p) => p.toLowerCase() === `${t}.md`) ??
    files.find((p) => display(p).toLowerCase() === t) ??
    null
  )
}
