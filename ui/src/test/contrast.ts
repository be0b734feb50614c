// Colour arithmetic for the contrast tests: the theme tokens of a style sheet, WCAG contrast ratios,
// colours mixed as color-mix(in srgb, …) mixes them, and the OKLCH lightness clamp of readableTone.

export type Rgb = [number, number, number] // 0–1 per channel, gamma-encoded sRGB

export function parseColor(text: string): Rgb {
  const hex = text.trim().match(/^#([0-9a-f]{3}|[0-9a-f]{6})$/i)
  if (!hex) throw new Error(`not a #rgb or #rrggbb colour: ${text}`)
  const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d).join('') : hex[1]
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16) / 255) as Rgb
}

export const hex = (c: Rgb) =>
  '#' +
  c
    .map((v) =>
      Math.round(Math.min(1, Math.max(0, v)) * 255)
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')

const toLinear = (v: number) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
const toGamma = (v: number) => (v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055)

export function luminance(c: Rgb): number {
  const [r, g, b] = c.map(toLinear)
  return 0.2126 * r + 0.7152 * g + 0.0722 * b
}

export function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

/** `share` of `a` over `b`: color-mix(in srgb, a share, b), or a at that alpha painted on b. */
export const mix = (a: Rgb, b: Rgb, share: number): Rgb => a.map((v, i) => v * share + b[i] * (1 - share)) as Rgb

type Lab = [number, number, number]

function toOklab(c: Rgb): Lab {
  const [r, g, b] = c.map(toLinear)
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b)
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b)
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b)
  return [
    0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  ]
}

function fromOklab([L, a, b]: Lab): Rgb {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3
  const linear = [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ]
  // Outside sRGB each channel is clipped, as the engine paints it.
  return linear.map((v) => toGamma(Math.min(1, Math.max(0, v)))) as Rgb
}

/** oklch(from c clamp(min, l, max) c h): the colour with its OKLCH lightness held inside the bounds. */
export function clampLightness(c: Rgb, min: number, max: number): Rgb {
  const [L, a, b] = toOklab(c)
  return fromOklab([Math.min(max, Math.max(min, L)), a, b])
}

export type Theme = Record<string, string>

function declarations(block: string): Theme {
  const found: Theme = {}
  for (const m of block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) found[m[1]] = m[2].trim()
  return found
}

function ruleBody(sheet: string, selector: string): string {
  const at = sheet.indexOf(selector + ' {')
  if (at < 0) throw new Error(`no rule ${selector} in the style sheet`)
  const start = sheet.indexOf('{', at) + 1
  return sheet.slice(start, sheet.indexOf('\n}', start))
}

/** The custom properties of the light (:root) and the dark (html[data-theme='dark']) theme. */
export function themes(sheet: string): { light: Theme; dark: Theme } {
  const light = declarations(ruleBody(sheet, ':root'))
  return { light, dark: { ...light, ...declarations(ruleBody(sheet, "html[data-theme='dark']")) } }
}

/** A token's value with var() references followed, e.g. "--accent" → "#3d4add". */
export function resolve(theme: Theme, name: string): string {
  const value = theme[name]
  if (value === undefined) throw new Error(`${name} is not a token`)
  const ref = value.match(/^var\((--[\w-]+)\)$/)
  return ref ? resolve(theme, ref[1]) : value
}

export const color = (theme: Theme, nameOrColor: string): Rgb =>
  parseColor(nameOrColor.startsWith('--') ? resolve(theme, nameOrColor) : nameOrColor)
