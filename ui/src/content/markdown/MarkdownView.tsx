import 'katex/dist/katex.min.css'
import 'highlight.js/styles/github.css'
import { memo, type AnchorHTMLAttributes, type ImgHTMLAttributes } from 'react'
import Markdown, { type Components } from 'react-markdown'
import rehypeHighlight from 'rehype-highlight'
import rehypeKatex from 'rehype-katex'
import remarkGfm from 'remark-gfm'
import remarkMath from 'remark-math'
import { CodeTabs } from './CodeTabs'
import { resolveImageSrc } from './imageSrc'
import { enhanceQuestionLabels, rehypeCodeTabs, remarkTabGroups } from './plugins'
import { PreBlock } from './PreBlock'
import { rawHtmlPlugins, rawHtmlRemarkRehypeOptions, rawHtmlUrlTransform } from './rawHtml'

export { remarkMath, rehypeKatex }

/** highlight.js's common set; a block without a language stays plain. */
export const rehypeHighlightPlugin = [rehypeHighlight, { detect: false }] as const

export function MarkdownImage({
  src,
  alt,
  node: _node,
  ...props
}: ImgHTMLAttributes<HTMLImageElement> & { node?: unknown }) {
  return <img {...props} src={resolveImageSrc(typeof src === 'string' ? src : '')} alt={alt ?? ''} loading="lazy" />
}

// The page frame opens such links in the system browser, never inside the app.
export function MarkdownLink({ node: _node, ...props }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown }) {
  return <a {...props} target="_blank" rel="noopener noreferrer" />
}

export const markdownComponents = {
  img: MarkdownImage,
  a: MarkdownLink,
  pre: PreBlock,
  codetabs: CodeTabs,
} as unknown as Components

const REMARK = [remarkTabGroups, remarkGfm, remarkMath]
const REHYPE = [rehypeKatex, rehypeHighlightPlugin, rehypeCodeTabs]
const REHYPE_LABELS = [enhanceQuestionLabels, ...REHYPE]
// Texts with inline HTML: the HTML is parsed and cut down to the safe subset before the other steps.
const REHYPE_RAW = [...rawHtmlPlugins(), ...REHYPE]
const RAW_URL_TRANSFORM = rawHtmlUrlTransform()

export const MarkdownView = memo(function MarkdownView({
  children,
  docClass = '',
  enhanceLabels = false,
  rawHtml = false,
}: {
  children?: string | null
  docClass?: string
  enhanceLabels?: boolean
  /** Renders the text's inline HTML, sanitised (texts from outside the app). */
  rawHtml?: boolean
}) {
  if (!children) return null
  return (
    <div className={docClass ? `md-note ${docClass}` : 'md-note'}>
      <Markdown
        remarkPlugins={REMARK}
        rehypePlugins={(rawHtml ? REHYPE_RAW : enhanceLabels ? REHYPE_LABELS : REHYPE) as never}
        remarkRehypeOptions={rawHtml ? rawHtmlRemarkRehypeOptions : undefined}
        urlTransform={rawHtml ? RAW_URL_TRANSFORM : undefined}
        components={markdownComponents}
      >
        {children}
      </Markdown>
    </div>
  )
})
