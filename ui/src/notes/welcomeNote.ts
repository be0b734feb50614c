// The note an empty notes folder starts with.

export const WELCOME_NOTE_NAME = 'Welcome to Notes'

export const WELCOME_NOTE = `# Welcome to Notes :rocket:

Everything here is stored locally, as real \`.md\` files in the application's data folder. Nothing is uploaded.

> [!TIP] Three ways to look at a note
> **Preview** shows the rendered note, **Edit** (Ctrl+E) shows the Markdown source, and **Split** shows both side by side.

## What you can write

- **Bold**, *italic*, <u>underline</u>, ~~strikethrough~~ and ==highlight==
- \`inline code\`
- Task lists that you can tick in the preview:
  - [x] Open the notes
  - [ ] Write a first note
- Tables, footnotes[^1], emoji :tada: and tags such as #getting-started

| Action | Shortcut |
|---|---|
| Bold | Ctrl+B |
| Link | Ctrl+K |
| Save | Ctrl+S |
| Find | Ctrl+F |

## Math

Inline formulas such as $e^{i\\pi} + 1 = 0$, and display formulas:

$$
\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}
$$

## Diagrams

\`\`\`mermaid
flowchart LR
  Idea --> Draft --> Review --> Done
\`\`\`

## Code

\`\`\`cpp
int add(int a, int b) { return a + b; }
\`\`\`

## Annotating

Select text in the preview to highlight it, underline it or attach a short note. Draw over the page with the pen toolbar. Link notes with [[Note name]]; the note you link to lists the link under its backlinks.

[^1]: Footnotes are collected at the end of the note.
`
