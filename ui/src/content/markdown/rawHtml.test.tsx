import { render } from '@testing-library/react'
import Markdown from 'react-markdown'
import remarkGfm from 'remark-gfm'
import { describe, expect, it } from 'vitest'
import {
  rawHtmlPlugins,
  rawHtmlRemarkRehypeOptions,
  rawHtmlUrlTransform,
  rehypeCodeTabs,
  rehypeKatex,
  remarkMath,
  remarkTabGroups,
  rehypeHighlightPlugin,
} from '.'

function html(md: string, extraImageScheme?: string): HTMLElement {
  return render(
    <Markdown
      remarkPlugins={[remarkTabGroups, remarkGfm, remarkMath]}
      rehypePlugins={[...rawHtmlPlugins(extraImageScheme), rehypeKatex, rehypeHighlightPlugin, rehypeCodeTabs] as never}
      remarkRehypeOptions={rawHtmlRemarkRehypeOptions}
      urlTransform={rawHtmlUrlTransform(extraImageScheme)}
      components={{ codetabs: 'section' } as never}
    >
      {md}
    </Markdown>,
  ).container
}

describe('raw HTML in notes is cut down to the safe subset', () => {
  it.each([
    ['a script element', '<script>window.pwned = 1</script>', 'script'],
    ['a srcdoc iframe', '<iframe srcdoc="<script>parent.pwned=1</script>"></iframe>', 'iframe'],
    ['a style element', '<style>body { display: none }</style>', 'style'],
    ['an object', '<object data="x.swf"></object>', 'object'],
    ['an embed', '<embed src="x.swf">', 'embed'],
    ['a form', '<form action="https://evil.test"><input name="q"></form>', 'form'],
  ])('%s never reaches the page', (_name, md, tag) => {
    const out = html(`before\n\n${md}\n\nafter`)
    expect(out.querySelector(tag)).toBeNull()
    expect(out.textContent).not.toContain('display: none')
    expect(out.textContent).toContain('after')
  })

  it.each([
    ['onerror', '<img src="x.png" onerror="window.pwned = 1">', 'img', 'onerror'],
    ['onclick', '<span onclick="window.pwned = 1">tap</span>', 'span', 'onclick'],
    ['style', '<p style="position:fixed;inset:0">cover</p>', 'p', 'style'],
  ])('the %s attribute is dropped, the element kept', (_name, md, tag, attr) => {
    const el = html(md).querySelector(tag)
    expect(el).not.toBeNull()
    expect(el!.hasAttribute(attr)).toBe(false)
  })

  it.each([
    ['a javascript: link', '<a href="javascript:alert(1)">x</a>', 'a', 'href'],
    ['a javascript: link in Markdown', '[x](javascript:alert(1))', 'a', 'href'],
    ['a file: image', '<img src="file:///etc/passwd">', 'img', 'src'],
    ['a usernote: image without the extra scheme', '<img src="usernote://assets/a.png">', 'img', 'src'],
  ])('%s loses its address', (_name, md, tag, attr) => {
    const el = html(md).querySelector(tag)
    expect(el?.getAttribute(attr) ?? '').toBe('')
  })

  it.each([
    ['underline', 'a <u>word</u>', 'u'],
    ['mark', 'a <mark>word</mark>', 'mark'],
    ['details', '<details><summary>more</summary>inside</details>', 'details'],
  ])('%s is kept', (_name, md, tag) => {
    expect(html(md).querySelector(tag)).not.toBeNull()
  })

  it('keeps data: and blob: images, and the caller’s extra scheme only when asked', () => {
    expect(html('<img src="data:image/png;base64,AAAA">').querySelector('img')!.getAttribute('src')).toBe(
      'data:image/png;base64,AAAA',
    )
    expect(html('![x](blob:quarn://localhost/1)').querySelector('img')!.getAttribute('src')).toBe(
      'blob:quarn://localhost/1',
    )
    expect(html('<img src="usernote://assets/a.png">', 'usernote').querySelector('img')!.getAttribute('src')).toBe(
      'usernote://assets/a.png',
    )
  })

  it('lets the later steps work: languages highlighted, math drawn, tab groups grouped', () => {
    const out = html(
      [
        '```cpp tab-group=sol',
        'int main() { return 0; }',
        '```',
        '',
        '```python tab-group=sol',
        'print(1)',
        '```',
        '',
        '$$x^2$$ and $y$',
      ].join('\n'),
    )
    expect(out.querySelector('section pre code.language-cpp .hljs-keyword')).not.toBeNull()
    expect(out.querySelectorAll('section pre')).toHaveLength(2)
    expect(out.querySelectorAll('.katex').length).toBeGreaterThanOrEqual(2)
  })
})
