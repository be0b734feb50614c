// Release notes arrive from the network into a page that may call every command, so they are
// rendered as GitHub-flavoured Markdown with raw HTML left as text (no raw-HTML plugin) and the
// renderer's own address filter, which drops javascript: and similar links.

import Markdown, { type Components } from 'react-markdown'
import remarkGfm from 'remark-gfm'

export const EMPTY_NOTES = '_No release notes were provided for this version._'

// Links open in the system's browser; the syntax-tree node the renderer passes along stays off the DOM.
const components: Components = {
  a: ({ node, ...props }) => <a {...props} target="_blank" rel="noopener noreferrer" />,
}

export function ReleaseNotes({ notes }: { notes: string | null | undefined }) {
  const text = notes && notes.trim() !== '' ? notes : EMPTY_NOTES
  return (
    <div className="ai-md">
      <Markdown remarkPlugins={[remarkGfm]} components={components}>
        {text}
      </Markdown>
    </div>
  )
}
