// The raw-HTML step of the pipelines that render texts with inline HTML (lecture notes, personal
// notes). Such texts come from outside the app (the maker's site answers notes without sign-in) and
// are drawn in the main page, which may call every command; so raw HTML is parsed and then cut down
// to GitHub's safe subset before the later steps (KaTeX, highlighting, code tabs) add their own
// classes and markup, which the sanitiser would otherwise strip.

import { defaultUrlTransform, type Options, type UrlTransform } from 'react-markdown'
import rehypeRaw from 'rehype-raw'
import rehypeSanitize, { defaultSchema, type Options as Schema } from 'rehype-sanitize'

type PluggableList = NonNullable<Options['rehypePlugins']>

const IMAGE_SCHEMES = ['data', 'blob']
const MATH_CLASSES = ['math', 'math-inline', 'math-display']

/**
 * GitHub's schema, widened by what the notes use: `u` and `mark`, the fenced-language and math
 * classes, the tab-group name of code blocks, inline images (plus `extraImageScheme`) and links of
 * `linkSchemes`.
 */
export function rawHtmlSchema(extraImageScheme?: string, linkSchemes: readonly string[] = []): Schema {
  const attributes = defaultSchema.attributes ?? {}
  const protocols = defaultSchema.protocols ?? {}
  return {
    ...defaultSchema,
    tagNames: [...(defaultSchema.tagNames ?? []), 'u', 'mark'],
    // a style element's text would otherwise be left behind as visible text
    strip: [...(defaultSchema.strip ?? []), 'style'],
    attributes: {
      ...attributes,
      code: [['className', /^language-./, ...MATH_CLASSES], 'dataTabGroup', 'data-tab-group'],
      span: [...(attributes.span ?? []), ['className', ...MATH_CLASSES]],
      div: [...(attributes.div ?? []), ['className', ...MATH_CLASSES]],
    },
    protocols: {
      ...protocols,
      src: [...(protocols.src ?? []), ...IMAGE_SCHEMES, ...(extraImageScheme ? [extraImageScheme] : [])],
      href: [...(protocols.href ?? []), ...linkSchemes],
    },
  }
}

/** remark-rehype options: the sanitiser prefixes clobberable ids itself, so they are prefixed once. */
export const rawHtmlRemarkRehypeOptions = { clobberPrefix: '' } as const

/** The two HTML plugins that go first in a raw-HTML pipeline: parse the raw HTML, then sanitise. */
export function rawHtmlPlugins(extraImageScheme?: string, linkSchemes: readonly string[] = []): PluggableList {
  return [rehypeRaw, [rehypeSanitize, rawHtmlSchema(extraImageScheme, linkSchemes)]]
}

/**
 * The address filter for react-markdown: the sanitiser has already judged every address, and the
 * default filter would blank the inline images it let through.
 */
export function rawHtmlUrlTransform(extraImageScheme?: string, linkSchemes: readonly string[] = []): UrlTransform {
  const schemes = new Set([...IMAGE_SCHEMES, ...(extraImageScheme ? [extraImageScheme.toLowerCase()] : [])])
  const links = new Set(linkSchemes.map((s) => s.toLowerCase()))
  return (url, key, node) => {
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(url)?.[1].toLowerCase()
    if (key === 'src' && node.tagName === 'img' && scheme && schemes.has(scheme)) return url
    if (key === 'href' && scheme && links.has(scheme)) return url
    return defaultUrlTransform(url)
  }
}
