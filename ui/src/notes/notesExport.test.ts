// @vitest-environment jsdom
import { readFileSync } from 'node:fs'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import {
  HTML_NEEDS_PREVIEW,
  PRINT_CLASS,
  buildStandaloneHtml,
  embeddedKatexCss,
  exportMarkdown,
  importFiles,
  importNotice,
  importPlace,
  printNote,
  watchPrintEvents,
  type PickedFile,
} from './notesExport'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const file = (path: string, text = `# ${path}\n`, size?: number): PickedFile => {
  const bytes = new TextEncoder().encode(text)
  return {
    name: path.split('/').pop()!,
    webkitRelativePath: path.includes('/') ? path : '',
    size: size ?? bytes.length,
    arrayBuffer: async () => bytes.buffer as ArrayBuffer,
  }
}

let written: Map<string, string>
let folders: string[]

beforeEach(() => {
  bridge.reset()
  written = new Map()
  folders = []
  bridge.on('un_write', ({ path, content }) => {
    written.set(path as string, content as string)
    return { modified: 1, size: 1 }
  })
  bridge.on('un_mkdir', ({ path }) => {
    folders.push(path as string)
    return null
  })
  bridge.on('un_export', ({ name }) => `/data/usernotes/_exports/${name}`)
})

describe('import', () => {
  it.each([
    ['a text file in the root', 'README.TXT', '', { folder: '', stem: 'README' }],
    ['a file into the active note’s folder', 'notes.md', 'work', { folder: 'work', stem: 'notes' }],
    ['a picked folder drops its own name', 'course/week1/a.md', '', { folder: 'week1', stem: 'a' }],
    ['a picked folder’s top file', 'course/b.md', '', { folder: '', stem: 'b' }],
    ['forbidden characters go', 'dir:x/we?ek/a*b.markdown', 'in', { folder: 'in/week', stem: 'ab' }],
    ['only forbidden characters', '<>?.md', '', { folder: '', stem: 'note' }],
  ])('%s', (_name, path, target, place) => {
    expect(importPlace(file(path), target)).toEqual(place)
  })

  it('writes text files as notes, skips the rest, and numbers a name that is taken', async () => {
    const bad = { ...file('broken.txt'), arrayBuffer: async () => new Uint8Array([0xff, 0xfe, 0x00]).buffer }
    const result = await importFiles(
      [file('README.TXT', 'read me'), file('notes.md'), file('a.pdf'), file('big.md', 'x', 32 * 1024 * 1024 + 1), bad],
      '',
      ['readme.md'],
    )
    expect(result).toEqual({ imported: 2, skipped: 3, firstPath: 'README 2.md' })
    expect([...written.keys()]).toEqual(['README 2.md', 'notes.md'])
    expect(written.get('README 2.md')).toBe('read me')
    expect(importNotice(result)).toBe('Imported 2 notes, skipped 3.')
  })

  it('makes each folder of a picked folder once and keeps names apart within one import', async () => {
    const result = await importFiles(
      [file('course/week1/a.md'), file('course/week1/c.txt'), file('course/b.md'), file('course/B.md')],
      '',
      [],
    )
    expect(folders).toEqual(['week1'])
    expect([...written.keys()]).toEqual(['week1/a.md', 'week1/c.md', 'b.md', 'B 2.md'])
    expect(result.firstPath).toBe('week1/a.md')
  })

  it('counts a failed write as skipped and goes on', async () => {
    bridge.on('un_write', ({ path }) =>
      path === 'a.md' ? Promise.reject('Permission denied (os error 13)') : { modified: 1, size: 1 },
    )
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const result = await importFiles([file('a.md'), file('b.md')], '', [])
    expect(result).toEqual({ imported: 1, skipped: 1, firstPath: 'b.md' })
    expect(importNotice(result)).toBe('Imported 1 note, skipped 1.')
    expect(warn).toHaveBeenCalledWith('[notesExport] import write failed:', 'Permission denied (os error 13)')
    warn.mockRestore()
  })
})

describe('export', () => {
  it.each([
    ['Week 1: graphs', 'Week 1 graphs.md'],
    ['?*:', 'note.md'],
    ['', 'note.md'],
  ])('writes the Markdown of “%s” as %s', async (name, expected) => {
    expect(await exportMarkdown(name, 'text')).toBe(`/data/usernotes/_exports/${expected}`)
    expect(bridge.calls('un_export')[0]).toEqual({ name: expected, content: 'text' })
  })

  it('refuses the HTML page while the preview is not shown', async () => {
    await expect(buildStandaloneHtml(null, 'A')).rejects.toThrow(HTML_NEEDS_PREVIEW)
  })

  it('escapes the title in the head and the heading', async () => {
    const root = document.createElement('div')
    const html = await buildStandaloneHtml(root, `Tom & "Jerry's" <b>`, { fetcher: async () => new Response(null) })
    const escaped = 'Tom &amp; &quot;Jerry&#39;s&quot; &lt;b&gt;'
    expect(html).toContain(`<title>${escaped}</title>`)
    expect(html).toContain(`<h1>${escaped}</h1>`)
  })

  it('makes a standalone copy of a rendered note', async () => {
    const root = document.createElement('div')
    root.innerHTML = `
      <p>See <a data-note-link="Graphs" class="quarn-wikilink" href="#">Graphs</a>.</p>
      <ul><li><input type="checkbox" checked> done</li></ul>
      <div class="nb-code nb-code--collapsed"><div class="nb-code__bar">C++ Copy</div>
        <div class="nb-code__body"><div class="nb-code__gutter"><span>1</span></div><pre class="nb-code__pre"><code>int x;</code></pre></div>
        <button class="nb-code__more">Show all 40 lines</button></div>
      <p><img src="usernote://localhost/assets/dot.png" loading="lazy"><img src="usernote://localhost/assets/gone.png"></p>
      <span class="katex">x</span>`
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47])
    const fetcher = async (url: string) => {
      if (url.endsWith('dot.png')) return new Response(png, { headers: { 'content-type': 'image/png' } })
      if (url.endsWith('.woff2')) return new Response(new Uint8Array([1, 2, 3]))
      return new Response(null, { status: 404 })
    }
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const katexCss = readFileSync(require.resolve('katex/dist/katex.min.css'), 'utf8')
    const html = await buildStandaloneHtml(root, 'Graphs', {
      fetcher,
      katexCss,
      exportedAt: new Date(2026, 0, 2, 3, 4),
    })
    warn.mockRestore()
    const page = new DOMParser().parseFromString(html, 'text/html')

    expect(page.querySelector('.nb-code__bar, .nb-code__gutter, .nb-code__more, .nb-code--collapsed')).toBeNull()
    expect(page.querySelector('pre code')?.textContent).toBe('int x;')
    expect(page.querySelector('a[data-note-link]')).toBeNull()
    expect(page.querySelector('main p strong')?.textContent).toBe('Graphs')
    const box = page.querySelector<HTMLInputElement>('input[type="checkbox"]')!
    expect([box.disabled, box.checked]).toEqual([true, true])
    const [dot, gone] = page.querySelectorAll('img')
    expect(dot.getAttribute('src')).toBe('data:image/png;base64,iVBORw==')
    expect(gone.getAttribute('src')).toBe('usernote://localhost/assets/gone.png')
    // KaTeX's sheet comes along with its fonts inside it
    expect(html).toMatch(/\.katex\{/)
    expect(html).toMatch(/font-family:KaTeX_Main;[^}]*src:url\(data:font\/woff2;base64,AQID\) format\("woff2"\)\}/)
    expect(html).not.toMatch(/\.woff2\)|\.woff\)|\.ttf\)/)
    expect(page.documentElement.getAttribute('lang')).toBe('en')
    expect(page.querySelector('footer.quarn-export')?.textContent).toBe(
      `Exported from Quarn Notes · ${new Date(2026, 0, 2, 3, 4).toLocaleString()}`,
    )
    // nothing of the copy is taken from the page itself
    expect(root.querySelector('.nb-code__bar')).not.toBeNull()
  })
})

describe('KaTeX fonts', () => {
  it('keeps a font the build already put inline and drops its other files', async () => {
    const css =
      '@font-face{font-family:KaTeX_Size4;src:url(data:font/woff2;base64,AAAA) format("woff2"),url(/assets/s.woff) format("woff")}'
    const fetcher = vi.fn(async () => new Response(null, { status: 404 }))
    expect(await embeddedKatexCss(fetcher, css)).toBe(
      '@font-face{font-family:KaTeX_Size4;src:url(data:font/woff2;base64,AAAA) format("woff2")}',
    )
    expect(fetcher).not.toHaveBeenCalled()
  })
})

describe('printing', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    document.documentElement.classList.remove(PRINT_CLASS)
  })
  afterEach(() => vi.useRealTimers())
  const printing = () => document.documentElement.classList.contains(PRINT_CLASS)

  it.each([
    ['the shell prints', () => null, 0],
    ['the shell refuses and the browser prints', () => Promise.reject('not allowed'), 1],
  ])('carries the class until 800 ms after printing returned when %s', async (_name, answer, browserPrints) => {
    bridge.on('print_page', answer)
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined)
    const done = printNote()
    expect(printing()).toBe(true)
    await vi.advanceTimersByTimeAsync(16) // two animation frames, then the print
    await vi.advanceTimersByTimeAsync(16)
    await done
    expect(bridge.calls('print_page')).toHaveLength(1)
    expect(print).toHaveBeenCalledTimes(browserPrints)
    await vi.advanceTimersByTimeAsync(799)
    expect(printing()).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(printing()).toBe(false)
    print.mockRestore()
  })

  it('sets the class again for the print itself while the page listens, and not after it stops', async () => {
    bridge.on('print_page', () => null)
    const stop = watchPrintEvents()
    const done = printNote()
    await vi.advanceTimersByTimeAsync(32)
    await done
    await vi.advanceTimersByTimeAsync(800)
    expect(printing()).toBe(false)
    window.dispatchEvent(new Event('beforeprint'))
    expect(printing()).toBe(true)
    window.dispatchEvent(new Event('afterprint'))
    await vi.advanceTimersByTimeAsync(799)
    expect(printing()).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(printing()).toBe(false)
    stop()
    window.dispatchEvent(new Event('beforeprint'))
    expect(printing()).toBe(false)
  })
})
