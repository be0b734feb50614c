import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { ThemeProvider } from '@/core/ThemeContext'
import { SITE_BASE } from '../site'
import { isMermaidClass, languageLabel, MarkdownView, resolveImageSrc } from '.'

vi.mock('mermaid', () => ({
  default: {
    initialize: vi.fn(),
    render: vi.fn(async (_id: string, code: string) => {
      if (code.includes('bad')) throw new Error('Parse error on line 1')
      return { svg: '<svg viewBox="0 0 100 50"></svg>' }
    }),
  },
}))

const fence = (lang: string, body: string, meta = '') => '```' + lang + (meta ? ' ' + meta : '') + '\n' + body + '\n```'
const view = (md: string, props: { enhanceLabels?: boolean; docClass?: string } = {}) =>
  render(
    <ThemeProvider>
      <MarkdownView {...props}>{md}</MarkdownView>
    </ThemeProvider>,
  ).container

describe('languageLabel and isMermaidClass', () => {
  it.each([
    ['language-c++', 'c++', 'C++'],
    ['hljs language-Kotlin', 'kotlin', 'Kotlin'],
    ['language-zig', 'zig', 'ZIG'],
    ['', null, 'Code'],
  ])('%s', (cls, id, label) => {
    expect(languageLabel(cls)).toEqual({ id, label })
  })

  it.each([
    ['language-mermaid', true],
    ['x language-mermaid y', true],
    ['language-mermaidx', false],
  ])('%s is mermaid: %s', (cls, yes) => expect(isMermaidClass(cls)).toBe(yes))
})

describe('resolveImageSrc', () => {
  it.each([
    ['img/a.png', `${SITE_BASE}/img/a.png`],
    ['/img/a.png', `${SITE_BASE}/img/a.png`],
    ['HTTPS://cdn.example/a.png', 'HTTPS://cdn.example/a.png'],
    ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['', ''],
  ])('%s', (src, out) => expect(resolveImageSrc(src)).toBe(out))
})

describe('MarkdownView', () => {
  it('draws nothing for an empty text', () => {
    expect(view('').innerHTML).toBe('')
  })

  it('shows raw HTML as text and opens links outside', () => {
    const c = view('Hi <img src=x onerror="alert(1)"> [site](https://example.org)')
    expect(c.querySelector('img')).toBeNull()
    expect(c.textContent).toContain('<img src=x onerror="alert(1)">')
    const link = screen.getByRole('link', { name: 'site' })
    expect(link).toHaveAttribute('target', '_blank')
    expect(link).toHaveAttribute('rel', 'noopener noreferrer')
  })

  it('renders math, tables and lazy images with an empty alternative', () => {
    const c = view('$x^2$\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n![](pic.png)', { docClass: 'md-doc' })
    expect(c.querySelector('.md-note.md-doc')).not.toBeNull()
    expect(c.querySelector('.katex')).not.toBeNull()
    expect(c.querySelector('table')).not.toBeNull()
    const img = c.querySelector('img')!
    expect(img).toHaveAttribute('src', `${SITE_BASE}/pic.png`)
    expect(img).toHaveAttribute('alt', '')
    expect(img).toHaveAttribute('loading', 'lazy')
  })

  it('highlights a named language only', () => {
    const c = view(fence('python', 'def f(): pass') + '\n\n' + fence('', 'def g(): pass'))
    const codes = c.querySelectorAll('pre code')
    expect(codes[0].querySelector('span')).not.toBeNull()
    expect(codes[1].querySelector('span')).toBeNull()
  })

  it('groups adjacent blocks of one tab group and leaves the rest', async () => {
    const md = [
      fence('cpp', 'int a;', 'tab-group=sol'),
      fence('python', 'a = 1', 'tab-group=sol'),
      fence('java', 'int b;', 'tab-group=other'),
      'text',
      fence('go', 'var c int', 'tab-group=single'),
    ].join('\n\n')
    const c = view(md)
    const tabs = screen.getAllByRole('tab')
    expect(tabs.map((t) => t.textContent)).toEqual(['C++', 'Python'])
    expect(c.querySelectorAll('.nb-codetabs')).toHaveLength(1)
    expect(c.querySelectorAll('pre')).toHaveLength(3)
    await userEvent.click(tabs[1])
    expect(tabs[1]).toHaveAttribute('aria-selected', 'true')
    expect(c.querySelector('.nb-codetabs .nb-code__pre')).toHaveClass('lang-python')
  })

  it.each([
    [28, false],
    [29, true],
  ])('a tabbed block of %i lines collapses: %s', (n, collapsible) => {
    const body = Array.from({ length: n }, (_, i) => `l${i}`).join('\n')
    view(fence('c', body, 'tab-group=g') + '\n\n' + fence('c', 'x', 'tab-group=g'))
    expect(screen.queryByRole('button', { name: `Show all ${n} lines` }) !== null).toBe(collapsible)
  })

  it('marks aptitude labels and breaks before all but the first', () => {
    const c = view('**Input:** 3 **Output:** 9 **Note** x', { enhanceLabels: true })
    const labels = [...c.querySelectorAll('.qs-label')].map((e) => e.textContent)
    expect(labels).toEqual(['Input:', 'Output:'])
    expect(c.querySelectorAll('p br')).toHaveLength(1)
    expect(c.querySelector('p')!.firstElementChild!.tagName).toBe('STRONG')
  })

  it('draws a diagram, and an error with its source', async () => {
    view(fence('mermaid', 'graph TD; A-->B') + '\n\n' + fence('mermaid', 'bad diagram'))
    expect(document.querySelectorAll('.quarn-mermaid-loading').length).toBeGreaterThan(0)
    expect(await screen.findByText(/Couldn't render this diagram: Parse error on line 1/)).toBeInTheDocument()
    expect(await screen.findByRole('group', { name: 'Diagram zoom' })).toBeInTheDocument()
    await userEvent.click(screen.getByRole('button', { name: 'Zoom in' }))
    expect(screen.getByRole('button', { name: 'Zoom 125 percent, click to reset' })).toBeInTheDocument()
    await userEvent.click(screen.getByRole('button', { name: 'Open full size' }))
    expect(screen.getByRole('dialog', { name: 'Diagram' })).toBeInTheDocument()
    expect(document.body.style.overflow).toBe('hidden')
    await userEvent.keyboard('{Escape}')
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(document.body.style.overflow).toBe('')
  })
})
