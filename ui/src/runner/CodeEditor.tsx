// The code editor of the runners: CodeMirror with the application's theme and our own undo/redo and
// select-all keys ahead of anything the web view or the page would do with them.

import { useEffect, useRef } from 'react'
import { basicSetup } from 'codemirror'
import { Compartment, EditorState, Prec, type Extension } from '@codemirror/state'
import { EditorView, keymap } from '@codemirror/view'
import { indentUnit } from '@codemirror/language'
import { redo, selectAll, undo } from '@codemirror/commands'
import { cpp } from '@codemirror/lang-cpp'
import { python } from '@codemirror/lang-python'
import { javascript } from '@codemirror/lang-javascript'
import { java } from '@codemirror/lang-java'
import { sql } from '@codemirror/lang-sql'
import { oneDark } from '@codemirror/theme-one-dark'
import { useTheme, type Theme } from '@/core/ThemeContext'

function languagePack(mode: string): Extension {
  switch (mode) {
    case 'cpp':
      return cpp()
    case 'python':
      return python()
    case 'javascript':
      return javascript({ typescript: true })
    case 'java':
      return java()
    case 'sql':
      return sql()
    default:
      return []
  }
}

const editorKeys = Prec.highest(
  keymap.of([
    { key: 'Mod-z', run: undo, preventDefault: true },
    { key: 'Mod-Shift-z', run: redo, preventDefault: true },
    { key: 'Mod-y', run: redo, preventDefault: true },
    { key: 'Mod-a', run: selectAll, preventDefault: true },
  ]),
)

const baseTheme = EditorView.theme({
  '&': { fontSize: '14px', height: '100%' },
  '.cm-scroller': { fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace' },
})

// The editor's surface, gutter and current line come from the page's colour tokens, so the editor sits
// on the same card as the rest of the runner in either theme; only the syntax colours differ.
const tokenChrome = {
  '&': { backgroundColor: 'var(--surface)', color: 'var(--ink)' },
  '.cm-gutters': { backgroundColor: 'var(--surface)', color: 'var(--text-soft)', borderRight: '1px solid var(--line)' },
  // the selection is drawn beneath the lines, so the current line is only tinted
  '.cm-activeLine': { backgroundColor: 'color-mix(in srgb, var(--blue) 7%, transparent)' },
  '.cm-activeLineGutter': { backgroundColor: 'var(--surface-2)', color: 'var(--ink)' },
}

const lightTheme = EditorView.theme(tokenChrome, { dark: false })
// One Dark's own chrome is outranked; its cursor, selection, panels and syntax colours stay.
const darkTheme = [oneDark, Prec.high(EditorView.theme(tokenChrome, { dark: true }))]

const editorTheme = (theme: Theme): Extension => (theme === 'dark' ? darkTheme : lightTheme)

export interface CodeEditorProps {
  value: string
  onChange: (value: string) => void
  language?: string
  height?: string
  /** Accessible name of the editing area. */
  label?: string
}

export function CodeEditor({
  value,
  onChange,
  language = 'cpp',
  height = '100%',
  label = 'Code editor',
}: CodeEditorProps) {
  const { theme } = useTheme()
  const host = useRef<HTMLDivElement>(null)
  const view = useRef<EditorView | null>(null)
  const languageSlot = useRef(new Compartment())
  const themeSlot = useRef(new Compartment())
  const change = useRef(onChange)
  useEffect(() => {
    change.current = onChange
  }, [onChange])

  useEffect(() => {
    const v = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: value,
        extensions: [
          editorKeys,
          basicSetup,
          EditorState.tabSize.of(4),
          indentUnit.of('    '),
          baseTheme,
          languageSlot.current.of(languagePack(language)),
          themeSlot.current.of(editorTheme(theme)),
          EditorView.contentAttributes.of({ 'aria-label': label }),
          EditorView.updateListener.of((u) => {
            if (u.docChanged) change.current(u.state.doc.toString())
          }),
        ],
      }),
    })
    view.current = v
    return () => {
      v.destroy()
      view.current = null
    }
    // the editor is built once; later changes go through the compartments and the value effect
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [])

  useEffect(() => {
    view.current?.dispatch({ effects: languageSlot.current.reconfigure(languagePack(language)) })
  }, [language])

  useEffect(() => {
    view.current?.dispatch({ effects: themeSlot.current.reconfigure(editorTheme(theme)) })
  }, [theme])

  useEffect(() => {
    const v = view.current
    if (v && v.state.doc.toString() !== value)
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } })
  }, [value])

  return <div ref={host} className="h-full min-h-0 overflow-hidden" style={{ height }} data-testid="code-editor" />
}
