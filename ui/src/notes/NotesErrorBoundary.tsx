// A failure while drawing a note (a diagram, a malformed table, an annotation that no longer fits)
// must not take the workspace around it down: the boundary shows a message in its place and tries
// again when the user asks or when its reset key (the note shown) changes.

import { Component, type ErrorInfo, type ReactNode } from 'react'

export const COMPACT_MESSAGE = 'This view hit a snag rendering — your note itself is unaffected.'

export interface NotesErrorBoundaryProps {
  children?: ReactNode
  /** A change clears the failure: the path or lecture that is shown. */
  resetKey?: unknown
  /** One line with a retry button, for small panes. */
  compact?: boolean
  /** The compact form's message. */
  message?: string
}

interface State {
  failed: boolean
  resetKey: unknown
}

export class NotesErrorBoundary extends Component<NotesErrorBoundaryProps, State> {
  state: State = { failed: false, resetKey: this.props.resetKey }

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true }
  }

  static getDerivedStateFromProps(props: NotesErrorBoundaryProps, state: State): Partial<State> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null
    return { failed: false, resetKey: props.resetKey }
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[NotesErrorBoundary] caught:', error, info.componentStack)
  }

  private retry = () => this.setState({ failed: false })

  render() {
    if (!this.state.failed) return this.props.children
    if (this.props.compact) {
      return (
        <div role="alert" className="flex items-center gap-3 p-3 text-sm text-[var(--text-soft)]">
          <span>{this.props.message ?? COMPACT_MESSAGE}</span>
          <button type="button" className="underline" onClick={this.retry}>
            Retry
          </button>
        </div>
      )
    }
    return (
      <div role="alert" className="m-4 rounded-xl border border-[var(--line)] p-6 text-center">
        <h3 className="text-base font-semibold">This note hit a snag</h3>
        <p className="mt-2 text-sm text-[var(--text-soft)]">
          Your saved highlights and notes are safe. Reload just this panel to continue.
        </p>
        <button
          type="button"
          className="mt-4 rounded-lg border border-[var(--line)] px-3 py-1.5 text-sm"
          onClick={this.retry}
        >
          Reload notes
        </button>
      </div>
    )
  }
}
