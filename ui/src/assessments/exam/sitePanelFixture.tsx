// Test support for the outside-judge panels: a question, the page's props as spies, the candidate's
// stored profile, and the frame (theme and signed-in user) they render in.

import { vi } from 'vitest'
import { render } from '@testing-library/react'
import { createRef, type ComponentType, type ReactNode, type Ref } from 'react'
import { SessionProvider } from '@/core/session'
import { ThemeProvider } from '@/core/ThemeContext'
import type { Question } from '@/content'
import type { PanelHandle, PanelProps } from './panelTypes'

export const HOUR = 60 * 60 * 1000

export function siteQuestion(slug: string, problemUrl: string | null, section = 'cp'): Question {
  return { slug, section, title: `Problem ${slug}`, problemUrl } as unknown as Question
}

export function pageProps(question: Question, extra: Partial<PanelProps> = {}): PanelProps {
  return {
    question,
    section: question.section,
    attemptId: 'att-1',
    startedAtMs: Date.now() - 4 * HOUR,
    locked: false,
    covered: false,
    getCode: vi.fn(() => null),
    saveCode: vi.fn(),
    setLanguage: vi.fn(),
    recordRun: vi.fn(),
    recordSubmit: vi.fn(),
    recordResult: vi.fn(),
    onSubmitted: vi.fn(),
    trackGrading: vi.fn(),
    ...extra,
  }
}

interface CommandAnswers {
  on(cmd: string, handler: (args: Record<string, unknown>) => unknown): void
}

/** Answers the stored profile with `profile`; the panel commands are the shared panel kit's. */
export function answerProfile(bridge: CommandAnswers, profile: Record<string, string | undefined> | null) {
  bridge.on('db_set_meta', () => null)
  bridge.on('db_get_meta', ({ key }) => (key === 'profile:u1' && profile ? JSON.stringify(profile) : null))
}

const user = { uid: 'u1', getIdToken: async () => 'tok' }

function Frame({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider>
      <SessionProvider user={user}>{children}</SessionProvider>
    </ThemeProvider>
  )
}

export function renderPanel<P extends PanelProps>(Panel: ComponentType<P & { ref?: Ref<PanelHandle> }>, props: P) {
  const ref = createRef<PanelHandle>()
  const view = render(
    <Frame>
      <Panel {...props} ref={ref} />
    </Frame>,
  )
  const rerender = (next: P) =>
    view.rerender(
      <Frame>
        <Panel {...next} ref={ref} />
      </Frame>,
    )
  return { ...view, ref, rerender }
}
