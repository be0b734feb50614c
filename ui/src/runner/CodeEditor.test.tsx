import { beforeEach, describe, expect, it } from 'vitest'
import { act, render, screen } from '@testing-library/react'
import { EditorView } from '@codemirror/view'
import { ThemeProvider, useTheme, type Theme } from '@/core/ThemeContext'
import { THEME_KEY } from '@/core/themeValue'
import { CodeEditor } from './CodeEditor'

function ThemeButton() {
  const { toggleTheme } = useTheme()
  return (
    <button type="button" onClick={toggleTheme}>
      toggle
    </button>
  )
}

function mount(theme: Theme) {
  localStorage.setItem(THEME_KEY, theme)
  render(
    <ThemeProvider>
      <ThemeButton />
      <CodeEditor value={'int main() {\n  return 0;\n}\n'} onChange={() => undefined} />
    </ThemeProvider>,
  )
}

const editor = () => document.querySelector('.cm-editor') as HTMLElement
const background = (selector: string) => getComputedStyle(editor().querySelector(selector) ?? editor()).backgroundColor

beforeEach(() => localStorage.clear())

describe('CodeEditor theme', () => {
  // The editor's chrome is drawn from the page tokens, which carry the theme's colours; a fixed colour
  // here is a grey block on the dark page.
  it.each([
    ['light', 'light', false],
    ['dark', 'dark', true],
    ['light, then toggled to dark', 'light', true],
    ['dark, then toggled to light', 'dark', false],
  ] as const)('opened %s: surface, gutter and current line follow the page', (_, start, dark) => {
    mount(start)
    if (dark !== (start === 'dark')) act(() => screen.getByRole('button', { name: 'toggle' }).click())
    expect(EditorView.findFromDOM(editor())!.state.facet(EditorView.darkTheme)).toBe(dark)
    expect(background('.cm-editor')).toBe('var(--surface)')
    expect(background('.cm-gutters')).toBe('var(--surface)')
    expect(getComputedStyle(editor().querySelector('.cm-gutters')!).color).toBe('var(--text-soft)')
    expect(background('.cm-activeLineGutter')).toBe('var(--surface-2)')
    expect(background('.cm-activeLine')).toContain('var(--blue)')
  })
})
