const LABELS: Record<string, string> = {
  cpp: 'C++',
  'c++': 'C++',
  cc: 'C++',
  cxx: 'C++',
  c: 'C',
  py: 'Python',
  python: 'Python',
  java: 'Java',
  js: 'JavaScript',
  javascript: 'JavaScript',
  jsx: 'JSX',
  ts: 'TypeScript',
  typescript: 'TypeScript',
  tsx: 'TSX',
  sql: 'SQL',
  sh: 'Bash',
  bash: 'Bash',
  shell: 'Shell',
  console: 'Shell',
  zsh: 'Zsh',
  json: 'JSON',
  html: 'HTML',
  xml: 'XML',
  css: 'CSS',
  scss: 'SCSS',
  yaml: 'YAML',
  yml: 'YAML',
  toml: 'TOML',
  md: 'Markdown',
  markdown: 'Markdown',
  rust: 'Rust',
  go: 'Go',
  rb: 'Ruby',
  ruby: 'Ruby',
  php: 'PHP',
  kotlin: 'Kotlin',
  swift: 'Swift',
  cs: 'C#',
  csharp: 'C#',
  diff: 'Diff',
  text: 'Text',
  plaintext: 'Text',
}

const LANGUAGE_CLASS = /(?:^|\s)language-([A-Za-z0-9_+#-]+)/

export function languageLabel(className: string | undefined | null): { id: string | null; label: string } {
  const match = LANGUAGE_CLASS.exec(className ?? '')
  if (!match) return { id: null, label: 'Code' }
  const id = match[1].toLowerCase()
  return { id, label: LABELS[id] ?? id.toUpperCase() }
}

export function isMermaidClass(className: string | undefined | null): boolean {
  return /(?:^|\s)language-mermaid(?:\s|$)/.test(className ?? '')
}
