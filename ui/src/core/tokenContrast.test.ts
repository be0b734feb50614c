// The colour tokens of index.css, read from the style sheet itself: every pair of text and background
// the pages put together reads at 4.5:1 or more in both themes, so a token change that drops a pair
// below fails here before any page shows it.
import { readFileSync } from 'node:fs'
import { resolve as resolvePath } from 'node:path'
import { describe, expect, it } from 'vitest'
import { clampLightness, color, contrast, mix, parseColor, resolve, themes, type Rgb } from '@/test/contrast'
import { fillTone, readableTone } from './tone'

const SHEET = readFileSync(resolvePath(process.cwd(), 'src', 'index.css'), 'utf8')
const THEMES = themes(SHEET)
const MIN = 4.5

const SURFACES = ['--paper', '--surface', '--surface-2']
const TEXTS = ['--ink', '--text-soft']
const ACCENTS = ['--blue', '--purple', '--green', '--orange', '--red']
// Chips: an accent's text on a tint of the same accent (color-mix(in srgb, accent N%, transparent)).
const CHIP_TINTS = [0.1, 0.12, 0.14, 0.16]
const FILLS = ['--blue-fill', '--purple-fill', '--green-fill', '--red-fill']

type Pair = { theme: 'light' | 'dark'; text: string; on: string; fg: Rgb; bg: Rgb }

function pairs(): Pair[] {
  const rows: Pair[] = []
  for (const theme of ['light', 'dark'] as const) {
    const t = THEMES[theme]
    const add = (text: string, on: string, fg: Rgb, bg: Rgb) => rows.push({ theme, text, on, fg, bg })
    for (const surface of SURFACES) {
      for (const text of [...TEXTS, ...ACCENTS]) add(text, surface, color(t, text), color(t, surface))
      for (const accent of ACCENTS) {
        for (const tint of CHIP_TINTS) {
          const fg = color(t, accent)
          add(accent, `${Math.round(tint * 100)}% ${accent} over ${surface}`, fg, mix(fg, color(t, surface), tint))
        }
      }
    }
    for (const fill of FILLS) add('#ffffff (a filled button or chip)', fill, parseColor('#ffffff'), color(t, fill))
  }
  return rows
}

describe('theme tokens', () => {
  it.each(pairs())('$theme: $text on $on', ({ fg, bg }) => {
    expect(contrast(fg, bg)).toBeGreaterThanOrEqual(MIN)
  })
})

// Colours across the wheel, light and deep, saturated and grey: whatever a page names, its text
// through readableTone reads on the theme's surfaces and on the page's own 12% tint of the colour.
function wheel(): string[] {
  const out: string[] = []
  for (let hue = 0; hue < 360; hue += 15) {
    for (const [s, l] of [
      [1, 0.5],
      [0.85, 0.35],
      [0.9, 0.65],
      [0.6, 0.45],
      [0.15, 0.5],
    ]) {
      const k = (n: number) => (n + hue / 30) % 12
      const a = s * Math.min(l, 1 - l)
      const f = (n: number) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1))
      out.push(
        '#' +
          [f(0), f(8), f(4)]
            .map((v) =>
              Math.round(v * 255)
                .toString(16)
                .padStart(2, '0'),
            )
            .join(''),
      )
    }
  }
  return out
}

describe('readableTone and fillTone', () => {
  it('read their colour from the theme bounds', () => {
    expect(readableTone('#0891b2')).toBe('oklch(from #0891b2 clamp(var(--tone-min-l), l, var(--tone-max-l)) c h)')
    expect(fillTone('#0891b2')).toBe('oklch(from #0891b2 min(l, var(--fill-max-l)) c h)')
  })

  it.each(['light', 'dark'] as const)('makes any colour readable in the %s theme', (theme) => {
    const t = THEMES[theme]
    const [min, max] = [Number(resolve(t, '--tone-min-l')), Number(resolve(t, '--tone-max-l'))]
    const unreadable: string[] = []
    for (const named of wheel()) {
      const raw = parseColor(named)
      const text = clampLightness(raw, min, max)
      for (const surface of SURFACES) {
        const bg = color(t, surface)
        for (const under of [bg, mix(raw, bg, 0.12)]) {
          const ratio = contrast(text, under)
          if (ratio < MIN) unreadable.push(`${named} on ${surface}: ${ratio.toFixed(2)}`)
        }
      }
    }
    expect(unreadable).toEqual([])
  })

  it.each(['light', 'dark'] as const)('makes any colour a fill white text reads on in the %s theme', (theme) => {
    const max = Number(resolve(THEMES[theme], '--fill-max-l'))
    const white = parseColor('#ffffff')
    const unreadable = wheel()
      .map((named) => [named, contrast(white, clampLightness(parseColor(named), 0, max))] as const)
      .filter(([, ratio]) => ratio < MIN)
      .map(([named, ratio]) => `${named}: ${ratio.toFixed(2)}`)
    expect(unreadable).toEqual([])
  })
})
