// Bringing text files into the notes folder, writing the active document out as Markdown or as a
// standalone HTML page into the export folder, and printing the rendered note (the way to a PDF).

import katexSheet from 'katex/dist/katex.min.css?inline'
import { printPage } from '@/core/printPage'
import { EXPORT_STYLE } from './exportStyle'
import * as un from './userNotes'

export const NOTICE_MS = 6000
export const IMPORT_SUFFIXES = ['.md', '.markdown', '.mdown', '.mkd', '.txt', '.text'] as const
export const IMPORT_ACCEPT = IMPORT_SUFFIXES.join(',')
export const MAX_IMPORT_BYTES = 32 * 1024 * 1024
export const PRINT_CLASS = 'notes-printing'
export const PRINT_RESTORE_MS = 800
export const HTML_NEEDS_PREVIEW = 'Switch to Preview or Split view before exporting HTML.'

export const exportedNotice = (path: string) => `Exported to ${path}`

// --- Markdown --------------------------------------------------------------------------------

/** Writes the document's text as "<name>.md" into the export folder; answers the written path. */
export function exportMarkdown(displayName: string, text: string): Promise<string> {
  return un.exportNote(`${un.sanitizeName(displayName) || 'note'}.md`, text)
}

// --- standalone HTML -------------------------------------------------------------------------

const ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
export const escapeHtml = (text: string) => text.replace(/[&<>"']/g, (c) => ENTITIES[c])

/** A copy of the rendered note without the page's controls: what a reader of the file sees. */
export function cleanCopy(rendered: Element): HTMLElement {
  const copy = rendered.cloneNode(true) as HTMLElement
  copy
    .querySelectorAll('.nb-code__bar, .nb-code__more, .nb-code__gutter, .quarn-mermaid-tools, [data-popover]')
    .forEach((el) => el.remove())
  copy.querySelectorAll('.nb-code--collapsed').forEach((el) => el.classList.remove('nb-code--collapsed'))
  copy.querySelectorAll('[data-drawing-layer]').forEach((el) => el.remove())
  copy.querySelectorAll<HTMLInputElement>('input[type="checkbox"]').forEach((box) => {
    box.setAttribute('disabled', '')
    if (box.checked) box.setAttribute('checked', '')
  })
  copy.querySelectorAll('a[data-note-link]').forEach((link) => {
    const bold = copy.ownerDocument.createElement('strong')
    bold.textContent = link.textContent
    link.replaceWith(bold)
  })
  return copy
}

export type Fetcher = (url: string) => Promise<Response>

const IMAGE_TYPES: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  avif: 'image/avif',
  bmp: 'image/bmp',
  woff2: 'font/woff2',
}

function base64(bytes: Uint8Array): string {
  let text = ''
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(text)
}

/** The bytes behind `url` as a data: URL; rejects when they cannot be read. */
async function dataUrl(url: string, fetcher: Fetcher): Promise<string> {
  const response = await fetcher(url)
  if (!response.ok) throw new Error(`${response.status}`)
  const ext = url.split(/[?#]/)[0].split('.').pop()?.toLowerCase() ?? ''
  const type =
    response.headers.get('content-type')?.split(';')[0].trim() || IMAGE_TYPES[ext] || 'application/octet-stream'
  return `data:${type};base64,${base64(new Uint8Array(await response.arrayBuffer()))}`
}

/** Every notes-folder image of the copy carries its bytes; one that cannot be read keeps its address. */
export async function embedImages(copy: Element, fetcher: Fetcher): Promise<void> {
  const images = [...copy.querySelectorAll('img')].filter((img) => img.getAttribute('src')?.startsWith('usernote:'))
  await Promise.all(
    images.map(async (img) => {
      try {
        img.setAttribute('src', await dataUrl(img.getAttribute('src')!, fetcher))
        img.removeAttribute('loading')
      } catch (err) {
        console.warn('[notesExport] image not embedded:', img.getAttribute('src'), err)
      }
    }),
  )
}

// A font face's sources, which may hold data: URLs (with their own semicolons).
const FONT_SOURCES = /src:((?:url\([^)]*\)|[^;}])*)/g
// The build may already have put a small font inline as a data: URL.
const WOFF2_SOURCE = /url\(\s*['"]?([^'")]+)['"]?\s*\)\s*format\(\s*['"]woff2['"]\s*\)/

/**
 * KaTeX's style sheet with every font face reduced to its woff2 file as a data: URL, so formulas
 * draw without the app or the network. The fonts are read from the app's own assets.
 */
export async function embeddedKatexCss(fetcher: Fetcher, css: string): Promise<string> {
  const base = new URL(document.baseURI)
  const woff2Of = (src: string) => WOFF2_SOURCE.exec(src)?.[1]
  const fonts = new Map<string, string>()
  await Promise.all(
    [...css.matchAll(FONT_SOURCES)].map(async ([, src]) => {
      const url = woff2Of(src)
      if (url && !url.startsWith('data:') && !fonts.has(url))
        fonts.set(url, await dataUrl(new URL(url, base).href, fetcher))
    }),
  )
  return css.replace(FONT_SOURCES, (whole, src: string) => {
    const url = woff2Of(src)
    return url ? `src:url(${fonts.get(url) ?? url}) format("woff2")` : whole
  })
}

export interface StandalonePage {
  title: string
  /** The cleaned note's markup. */
  body: string
  katexCss: string
  exportedAt: Date
}

export function standaloneHtml({ title, body, katexCss, exportedAt }: StandalonePage): string {
  const safe = escapeHtml(title)
  return [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    `<title>${safe}</title>`,
    `<style>${katexCss}</style>`,
    `<style>${EXPORT_STYLE}</style>`,
    '</head>',
    '<body>',
    '<main>',
    `<h1>${safe}</h1>`,
    body,
    `<footer class="quarn-export">Exported from Quarn Notes · ${escapeHtml(exportedAt.toLocaleString())}</footer>`,
    '</main>',
    '</body>',
    '</html>',
    '',
  ].join('\n')
}

export interface StandaloneOptions {
  fetcher?: Fetcher
  /** KaTeX's style sheet as the app's assets hold it. */
  katexCss?: string
  exportedAt?: Date
}

/** Builds the standalone page of a rendered note (null: the preview is not on screen). */
export async function buildStandaloneHtml(
  rendered: Element | null,
  displayName: string,
  { fetcher = (url) => fetch(url), katexCss = katexSheet, exportedAt = new Date() }: StandaloneOptions = {},
): Promise<string> {
  if (!rendered) throw new Error(HTML_NEEDS_PREVIEW)
  const copy = cleanCopy(rendered)
  let sheet = ''
  const [, embedded] = await Promise.allSettled([
    embedImages(copy, fetcher),
    embeddedKatexCss(fetcher, katexCss).then((css) => (sheet = css)),
  ])
  if (embedded.status === 'rejected') console.warn('[notesExport] KaTeX style sheet not embedded:', embedded.reason)
  return standaloneHtml({ title: displayName || 'Note', body: copy.innerHTML, katexCss: sheet, exportedAt })
}

/** Writes the standalone page as "<title>.html" into the export folder; answers the written path. */
export async function exportHtml(rendered: Element | null, displayName: string): Promise<string> {
  const html = await buildStandaloneHtml(rendered, displayName)
  return un.exportNote(`${un.sanitizeName(displayName || 'Note') || 'note'}.html`, html)
}

// --- printing --------------------------------------------------------------------------------

let restoreTimer: ReturnType<typeof setTimeout> | undefined

function markPrinting() {
  clearTimeout(restoreTimer)
  document.documentElement.classList.add(PRINT_CLASS)
}

function unmarkPrintingSoon() {
  clearTimeout(restoreTimer)
  restoreTimer = setTimeout(() => document.documentElement.classList.remove(PRINT_CLASS), PRINT_RESTORE_MS)
}

const frame = () => new Promise<void>((go) => requestAnimationFrame(() => go()))

/**
 * Prints the rendered note alone. The shell answers once its dialog is scheduled, before the page
 * is laid out for print, so the print events below set the class again around the real print.
 */
export async function printNote(): Promise<void> {
  markPrinting()
  try {
    await frame()
    await frame()
    await printPage()
  } finally {
    unmarkPrintingSoon()
  }
}

/** While the notes page lives, a print of it carries the class from "beforeprint" to after "afterprint". */
export function watchPrintEvents(): () => void {
  window.addEventListener('beforeprint', markPrinting)
  window.addEventListener('afterprint', unmarkPrintingSoon)
  return () => {
    window.removeEventListener('beforeprint', markPrinting)
    window.removeEventListener('afterprint', unmarkPrintingSoon)
  }
}

// --- import ----------------------------------------------------------------------------------

export interface ImportResult {
  imported: number
  skipped: number
  firstPath: string | null
}

/** One picked file: a File of the picker (`webkitRelativePath` set by a folder picker). */
export interface PickedFile {
  name: string
  size: number
  webkitRelativePath?: string
  arrayBuffer(): Promise<ArrayBuffer>
}

export const importable = (name: string) => IMPORT_SUFFIXES.some((s) => name.toLowerCase().endsWith(s))

/**
 * Where a picked file lands: its folder below `target` (a folder pick drops the picked folder
 * itself) and its note stem, both with names made safe; null when nothing of the name is left.
 */
export function importPlace(file: PickedFile, target: string): { folder: string; stem: string } {
  const parts = (file.webkitRelativePath || file.name).split('/').map(un.sanitizeName).filter(Boolean)
  const name = parts.pop() ?? ''
  const folder = [target, ...parts.slice(1)].filter(Boolean).join('/')
  const suffix = IMPORT_SUFFIXES.find((s) => name.toLowerCase().endsWith(s)) ?? ''
  const stem = name.slice(0, name.length - suffix.length).trim() || 'note'
  return { folder, stem }
}

const utf8 = new TextDecoder('utf-8', { fatal: true })

async function readText(file: PickedFile): Promise<string | null> {
  try {
    return utf8.decode(await file.arrayBuffer())
  } catch {
    return null
  }
}

/** Writes every importable file as a note below `target`; `existing` are the listed paths. */
export async function importFiles(files: PickedFile[], target: string, existing: string[]): Promise<ImportResult> {
  const taken = [...existing]
  const made = new Set<string>()
  const result: ImportResult = { imported: 0, skipped: 0, firstPath: null }
  for (const file of files) {
    const text = importable(file.name) && file.size <= MAX_IMPORT_BYTES ? await readText(file) : null
    if (text === null) {
      result.skipped++
      continue
    }
    const { folder, stem } = importPlace(file, target)
    if (folder && !made.has(folder)) {
      made.add(folder)
      await un.makeFolder(folder).catch((err) => console.warn('[notesExport] mkdir failed:', err))
    }
    const path = un.joinPath(folder, un.uniqueName(taken, folder, stem, '.md'))
    try {
      await un.writeNote(path, text)
    } catch (err) {
      console.warn('[notesExport] import write failed:', err)
      result.skipped++
      continue
    }
    taken.push(path)
    result.imported++
    result.firstPath ??= path
  }
  return result
}

export function importNotice({ imported, skipped }: ImportResult): string {
  return `Imported ${imported} ${imported === 1 ? 'note' : 'notes'}${skipped ? `, skipped ${skipped}` : ''}.`
}
