// Shared set-up of the answer panels' tests: a question record, the attempt's mutators as spies over
// an in-memory draft store, and a mount that hands back the panel's handle.

import { createRef, type ComponentType, type RefAttributes } from 'react'
import { render } from '@testing-library/react'
import { vi } from 'vitest'
import { SessionProvider, type SessionUser } from '@/core/session'
import { ThemeProvider } from '@/core/ThemeContext'
import type { Question } from '@/content'
import type { PanelHandle, PanelProps } from './panelTypes'

// the code editor measures text, which the test DOM cannot
Range.prototype.getClientRects = () => [] as unknown as DOMRectList
Range.prototype.getBoundingClientRect = () => new DOMRect()

export function question(fields: Partial<Question> & { functionSignature?: string } = {}): Question {
  return {
    section: 'dsa',
    slug: 'q1',
    title: 'Question one',
    notesFile: null,
    difficulty: 'Easy',
    topic: 'General',
    rating: null,
    companies: [],
    tags: [],
    order: 0,
    questionType: null,
    evaluationMethod: null,
    problemUrl: null,
    statement: 'Say it back.',
    hints: [],
    solution: '',
    editorial: '',
    rubric: '',
    expected: '',
    setup: '',
    mcq: null,
    numeric: null,
    languages: ['python'],
    starter: {},
    tests: [],
    visibleTests: [],
    hiddenTests: [],
    hiddenInSidecar: 0,
    timeLimitMs: 1000,
    memoryLimitMb: 256,
    ...fields,
  }
}

/** The mutators the exam page hands a panel, over a draft map keyed "<slug>:<lang>". */
export function attemptSpies(drafts: Record<string, string> = {}) {
  const store = new Map(Object.entries(drafts))
  return {
    store,
    getCode: vi.fn((slug: string, lang: string) => store.get(`${slug}:${lang}`) ?? null),
    saveCode: vi.fn((slug: string, lang: string, source: string) => void store.set(`${slug}:${lang}`, source)),
    setLanguage: vi.fn(),
    recordRun: vi.fn(),
    recordSubmit: vi.fn(),
    recordResult: vi.fn(),
    onSubmitted: vi.fn(),
    trackGrading: vi.fn(),
  }
}

const candidate: SessionUser = { uid: 'u1', getIdToken: async () => 't' }

export type AttemptSpies = ReturnType<typeof attemptSpies>

export function mountPanel(
  Panel: ComponentType<PanelProps & RefAttributes<PanelHandle>>,
  q: Question,
  spies: AttemptSpies,
  extra: Partial<PanelProps> = {},
) {
  const ref = createRef<PanelHandle>()
  const props = (more: Partial<PanelProps> = {}): PanelProps => ({
    question: q,
    section: q.section,
    attemptId: 'a1',
    startedAtMs: 0,
    locked: false,
    covered: false,
    ...spies,
    ...extra,
    ...more,
  })
  const view = render(
    <ThemeProvider>
      <SessionProvider user={candidate}>
        <Panel ref={ref} {...props()} />
      </SessionProvider>
    </ThemeProvider>,
  )
  const rerender = (more: Partial<PanelProps>) =>
    view.rerender(
      <ThemeProvider>
        <SessionProvider user={candidate}>
          <Panel ref={ref} {...props(more)} />
        </SessionProvider>
      </ThemeProvider>,
    )
  return { ...view, handle: () => ref.current!, rerender }
}
