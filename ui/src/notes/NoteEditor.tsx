// The Markdown source editor of the notes application: CodeMirror with GitHub-flavoured Markdown,
// the formatting keymap, and images pasted or dropped into the notes folder's assets.

import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react'
import { history, defaultKeymap, historyKeymap } from '@codemirror/commands'
import { markdown, markdownLanguage } from '@codemirror/lang-markdown'
import {
  LanguageDescription,
  bracketMatching,
  foldGutter,
  syntaxHighlighting,
  defaultHighlightStyle,
} from '@codemirror/language'
import { openSearchPanel, searchKeymap, highlightSelectionMatches } from '@codemirror/search'
import { Compartment, EditorSelection, EditorState, Prec } from '@codemirror/state'
import {
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  drawSelection,
} from '@codemirror/view'
import { oneDark } from '@codemirror/theme-one-dark'
import { GFM } from '@lezer/markdown'
import { useTheme } from '@/core/ThemeContext'
import { imageMarkdown, insertLink, toggleComment, toggleLinePrefix, wrapSelection } from './editorCommands'
import { saveAsset } from './userNotes'

const codeLanguages = [
  LanguageDescription.of({
    name: 'cpp',
    alias: ['c++', 'c', 'cc', 'cxx'],
    load: () => import('@codemirror/lang-cpp').then((m) => m.cpp()),
  }),
  LanguageDescription.of({
    name: 'python',
    alias: ['py'],
    load: () => import('@codemirror/lang-python').then((m) => m.python()),
  }),
  LanguageDescription.of({ name: 'java', load: () => import('@codemirror/lang-java').then((m) => m.java()) }),
  LanguageDescription.of({
    name: 'javascript',
    alias: ['js', 'jsx', 'ts', 'typescript', 'tsx'],
    load: () => import('@codemirror/lang-javascript').then((m) => m.javascript({ jsx: true, typescript: true })),
  }),
  LanguageDescription.of({ name: 'sql', load: () => import('@codemirror/lang-sql').then((m) => m.sql()) }),
]

export interface NoteEditorHandle {
  wrap: (open: string, close?: string) => void
  linePrefix: (prefix: string, numbered?: boolean) => void
  link: () => void
  find: () => void
  insert: (text: string, cursorOffset?: number) => void
  goToLine: (line: number) => void
  focus: () => void
  getCursor: () => number
  setCursor: (offset: number) => void
}

export interface NoteEditorProps {
  value: string
  onChange: (text: string) => void
  onSave: () => void
  onScroll?: (el: HTMLElement) => void
  scrollRef?: (el: HTMLElement | null) => void
  notePath: string
}

const baseTheme = EditorView.theme({
  '&': { height: '100%', fontSize: '15px', background: 'transparent' },
  '.cm-scroller': { fontFamily: '"JetBrains Mono", ui-monospace, SFMono-Regular, Menlo, Consolas, monospace' },
  '.cm-content': { padding: '18px 22px 40vh' },
  '.cm-gutters': { background: 'transparent', border: 'none' },
  '.cm-activeLine': { background: 'color-mix(in srgb, var(--accent, #e0552b) 5%, transparent)' },
})

export const NoteEditor = forwardRef<NoteEditorHandle, NoteEditorProps>(function NoteEditor(
  { value, onChange, onSave, onScroll, scrollRef, notePath },
  ref,
) {
  const host = useRef<HTMLDivElement>(null)
  const view = useRef<EditorView | null>(null)
  const themeSlot = useRef(new Compartment())
  const props = useRef({ onChange, onSave, onScroll })
  props.current = { onChange, onSave, onScroll }
  const { theme } = useTheme()
  const [imageError, setImageError] = useState<string | null>(null)

  const run = (spec: (s: EditorState) => Parameters<EditorView['dispatch']>[0]) => {
    const v = view.current
    if (!v) return false
    v.dispatch(spec(v.state))
    return true
  }

  useImperativeHandle(ref, () => ({
    wrap: (open, close) => void run((s) => wrapSelection(s, open, close)),
    linePrefix: (prefix, numbered) => void run((s) => toggleLinePrefix(s, prefix, numbered)),
    link: () => void run(insertLink),
    find: () => void (view.current && openSearchPanel(view.current)),
    insert: (text, cursorOffset) =>
      void run((s) => ({
        changes: { from: s.selection.main.from, to: s.selection.main.to, insert: text },
        selection: EditorSelection.cursor(s.selection.main.from + (cursorOffset ?? text.length)),
      })),
    goToLine: (line) => {
      const v = view.current
      if (!v) return
      const n = Math.min(Math.max(1, line), v.state.doc.lines)
      const pos = v.state.doc.line(n).from
      v.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'start' }) })
      v.focus()
    },
    focus: () => view.current?.focus(),
    getCursor: () => view.current?.state.selection.main.head ?? 0,
    setCursor: (offset) => {
      const v = view.current
      if (!v) return
      const pos = Math.min(Math.max(0, offset), v.state.doc.length)
      v.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'center' }) })
    },
  }))

  useEffect(() => {
    const saveImages = async (files: File[], v: EditorView) => {
      for (const file of files) {
        const name = file.name || `pasted-${Date.now()}.png`
        try {
          const bytes = new Uint8Array(await file.arrayBuffer())
          const reference = await saveAsset(name, bytes)
          const line = imageMarkdown(name, reference)
          const { from, to } = v.state.selection.main
          v.dispatch({ changes: { from, to, insert: line }, selection: EditorSelection.cursor(from + line.length) })
        } catch (err) {
          console.warn('[NoteEditor] image save failed:', err)
          setImageError(
            (err instanceof Error ? err.message : typeof err === 'string' ? err : '') || 'Could not save that image',
          )
          setTimeout(() => setImageError(null), 4000)
        }
      }
    }
    const imagesOf = (list: FileList | null | undefined) => [...(list ?? [])].filter((f) => f.type.startsWith('image/'))
    const keys = Prec.highest(
      keymap.of([
        { key: 'Mod-b', run: () => run((s) => wrapSelection(s, '**')) },
        { key: 'Mod-i', run: () => run((s) => wrapSelection(s, '*')) },
        { key: 'Mod-u', run: () => run((s) => wrapSelection(s, '<u>', '</u>')) },
        { key: 'Mod-Shift-h', run: () => run((s) => wrapSelection(s, '==')) },
        { key: 'Mod-Shift-x', run: () => run((s) => wrapSelection(s, '~~')) },
        { key: 'Mod-e', run: () => run((s) => wrapSelection(s, '`')) },
        { key: 'Mod-k', run: () => run(insertLink) },
        { key: 'Mod-/', run: () => run(toggleComment) },
        { key: 'Mod-Shift-7', run: () => run((s) => toggleLinePrefix(s, '', true)) },
        { key: 'Mod-Shift-8', run: () => run((s) => toggleLinePrefix(s, '- ')) },
        { key: 'Mod-Shift-9', run: () => run((s) => toggleLinePrefix(s, '> ')) },
        { key: 'Mod-Shift-l', run: () => run((s) => toggleLinePrefix(s, '- [ ] ')) },
        { key: 'Mod-s', run: () => (props.current.onSave(), true) },
        { key: 'Mod-h', run: openSearchPanel },
      ]),
    )
    const v = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: value,
        extensions: [
          keys,
          lineNumbers(),
          foldGutter(),
          highlightActiveLine(),
          highlightActiveLineGutter(),
          drawSelection(),
          bracketMatching(),
          highlightSelectionMatches(),
          history(),
          keymap.of([...defaultKeymap, ...searchKeymap, ...historyKeymap]),
          markdown({ base: markdownLanguage, codeLanguages, extensions: [GFM], addKeymap: false }),
          syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
          EditorView.lineWrapping,
          baseTheme,
          themeSlot.current.of(theme === 'dark' ? oneDark : []),
          EditorView.updateListener.of((u) => {
            if (u.docChanged) props.current.onChange(u.state.doc.toString())
          }),
          EditorView.domEventHandlers({
            paste: (e, ev) => {
              const files = imagesOf(e.clipboardData?.files)
              if (files.length === 0) return false
              e.preventDefault()
              void saveImages(files, ev)
              return true
            },
            drop: (e, ev) => {
              const files = imagesOf(e.dataTransfer?.files)
              if (files.length === 0) return false
              e.preventDefault()
              void saveImages(files, ev)
              return true
            },
            dragover: (e) => {
              if (e.dataTransfer?.types.includes('Files')) e.preventDefault()
              return false
            },
            scroll: (_e, ev) => props.current.onScroll?.(ev.scrollDOM),
          }),
        ],
      }),
    })
    view.current = v
    scrollRef?.(v.scrollDOM)
    return () => {
      scrollRef?.(null)
      v.destroy()
      view.current = null
    }
    // One editor per note: a new path starts a new history.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [notePath])

  // Outside changes (a ticked task, a restored version) reach the editor without a new history.
  useEffect(() => {
    const v = view.current
    if (v && v.state.doc.toString() !== value) {
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value } })
    }
  }, [value])

  useEffect(() => {
    view.current?.dispatch({ effects: themeSlot.current.reconfigure(theme === 'dark' ? oneDark : []) })
  }, [theme])

  return (
    <div className="relative h-full min-h-0" data-testid="note-editor">
      <div ref={host} className="h-full min-h-0 overflow-hidden" />
      {imageError && (
        <div role="alert" className="absolute bottom-2 left-3 rounded bg-red-600 px-2 py-1 text-xs text-white">
          {imageError}
        </div>
      )}
    </div>
  )
})
