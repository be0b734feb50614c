import { render } from '@testing-library/react'
import Markdown from 'react-markdown'
import { describe, expect, it } from 'vitest'
import { noteMarkdownOptions } from './previewPlugins'
import { SHORTCODES } from './shortcodes'

function html(md: string): HTMLElement {
  const { container } = render(<Markdown {...noteMarkdownOptions}>{md}</Markdown>)
  return container
}

describe('note extensions', () => {
  it('knows 125 shortcodes', () => expect(Object.keys(SHORTCODES)).toHaveLength(125))

  it.each([
    ['> [!tip] Remember\n> Drink water', '.quarn-callout.cal-tip .quarn-callout-title', 'Remember'],
    ['> [!WARNING]\n> Hot', '.quarn-callout.cal-warning .quarn-callout-title', 'Warning'],
    ['> [!tip] Remember\n> Drink water', '.quarn-callout-body', 'Drink water'],
    ['Go :ROCKET: now', 'p', 'Go 🚀 now'],
    ['Say :nothing_here: ok', 'p', 'Say :nothing_here: ok'],
    ['Code `:rocket:` stays', 'code', ':rocket:'],
    ['a ==marked== b', 'mark.quarn-mark', 'marked'],
    ['See [[Graphs|the graph note]]', 'a.quarn-wikilink', 'the graph note'],
  ])('%j → %s shows %j', (md, selector, text) => {
    expect(html(md).querySelector(selector)?.textContent?.trim()).toBe(text)
  })

  it('leaves a quote with an unknown type as it was', () => {
    const c = html('> [!nope] x')
    expect(c.querySelector('.quarn-callout')).toBeNull()
    expect(c.querySelector('blockquote')?.textContent).toContain('[!nope] x')
  })

  it('marks the title line as not annotatable and the link with its target', () => {
    const c = html('> [!note]\n> x\n\n[[ Welcome to Notes ]]')
    expect(c.querySelector('.quarn-callout-title')?.hasAttribute('data-annotation-skip')).toBe(true)
    const link = c.querySelector('a.quarn-wikilink')!
    expect(link.getAttribute('data-note-link')).toBe('Welcome to Notes')
    expect(link.getAttribute('title')).toBe('Open “Welcome to Notes”')
  })
})

describe('structure', () => {
  it('gives repeated headings numbered ids', () => {
    const ids = [...html('# Intro\n## Intro\n### Hello, *World*!').querySelectorAll('h1,h2,h3')].map((h) => h.id)
    expect(ids).toEqual(['intro', 'intro-2', 'hello-world'])
  })

  it('numbers task boxes in order and enables them', () => {
    const boxes = html('- [ ] a\n- [x] b').querySelectorAll('input')
    expect([...boxes].map((b) => [b.getAttribute('data-task-index'), b.disabled])).toEqual([
      ['0', false],
      ['1', false],
    ])
  })

  it.each([
    ['![a](x.png "=640")', '640px'],
    ['![a](x.png "=50%")', '50%'],
    ['![a](x.png "Diagram")', ''],
  ])('%s gets width %j', (md, width) => {
    const img = html(md).querySelector('img')!
    expect(img.style.width).toBe(width)
    expect(img.className).toBe('nb-img')
  })

  it('wraps tables so that they scroll sideways', () => {
    expect(html('|a|b|\n|-|-|\n|1|2|').querySelector('.nb-table-wrap > table')).not.toBeNull()
  })
})

describe('raw HTML', () => {
  it('keeps usernote images and drops handlers and scripts', () => {
    const c = html('<img src="usernote://assets/a.png" onerror="alert(1)"><script>alert(2)</script>\n\nText')
    const img = c.querySelector('img')!
    expect(img.getAttribute('src')).toBe('usernote://assets/a.png')
    expect(img.hasAttribute('onerror')).toBe(false)
    expect(c.querySelector('script')).toBeNull()
  })

  it('prefixes raw ids once and keeps our heading ids and classes', () => {
    const c = html('<span id="x">a</span>\n\n# Intro\n\n> [!note]\n> b\n\nSee [[Welcome]] and a[^1]\n\n[^1]: foot')
    expect(c.querySelector('span#user-content-x')).not.toBeNull()
    expect(c.querySelector('h1')?.id).toBe('intro')
    expect(c.querySelector('.quarn-callout .quarn-callout-title')).not.toBeNull()
    expect(c.querySelector('a.quarn-wikilink')?.getAttribute('data-note-link')).toBe('Welcome')
    expect(c.querySelector('[id="user-content-fn-1"]')).not.toBeNull()
  })

  it('leaves math to KaTeX: no shortcode or mark inside a formula', () => {
    const c = html('$a :x: ==b==$')
    expect(c.querySelector('.katex')).not.toBeNull()
    expect(c.querySelector('mark')).toBeNull()
  })
})
