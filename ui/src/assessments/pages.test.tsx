import { lazy, Suspense, type ReactNode } from 'react'
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { MemoryRouter, Route, Routes, useParams } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { bridge } from '@/test/bridge'
import { fakeAuth, fakeUser, stubMatchMedia } from '@/test/auth'
import { AppProviders } from '@/test/providers'
import { WithFrame } from '@/test/frame'
import OABuilderPage from './OABuilderPage'
import OAHomePage, { formatRemaining } from './OAHomePage'
import { resetSectionBanks } from './questionBankLocal'
import { buildAttempt, type AttemptDoc, type TemplateDoc } from './attemptModel'

const MIN = 60_000

function ExamStandIn() {
  return <p>exam {useParams().attemptId}</p>
}

function renderAt(path: string, exam: ReactNode = <ExamStandIn />) {
  const user = fakeUser()
  return render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders auth={fakeAuth({ user })} session={{ uid: 'u1' } as never}>
        <WithFrame>
          <Suspense fallback={<p>loading the page</p>}>
            <Routes>
              <Route path="/oa" element={<OAHomePage />} />
              <Route path="/oa/new" element={<OABuilderPage />} />
              <Route path="/oa/:attemptId" element={exam} />
            </Routes>
          </Suspense>
        </WithFrame>
      </AppProviders>
    </MemoryRouter>,
  )
}

const frontmatter = (fields: Record<string, string>) =>
  `---\n${Object.entries(fields)
    .map(([k, v]) => `${k}: ${v}`)
    .join('\n')}\n---\n`

function rows(section: string, n: number) {
  return Array.from({ length: n }, (_, i) => ({
    slug: `${section}-${i + 1}`,
    frontmatter: frontmatter({ title: `${section} question ${i + 1}`, difficulty: ['Easy', 'Medium', 'Hard'][i % 3] }),
  }))
}

const attempts = new Map<string, string>()
const templates = new Map<string, { payload: string; createdAt: number }>()
const savedAttempts = () => bridge.calls('db_save_oa_attempt').map((c) => JSON.parse(c.payload as string) as AttemptDoc)
const savedTemplates = () =>
  bridge.calls('db_save_oa_template').map((c) => JSON.parse(c.payload as string) as TemplateDoc)

beforeEach(() => {
  resetSectionBanks()
  localStorage.clear()
  bridge.reset()
  attempts.clear()
  templates.clear()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  bridge.on('db_list_section', ({ section }) => rows(section as string, section === 'dsa-technical' ? 12 : 4))
  bridge.on('db_list_progress', () => ({}))
  bridge.on('db_get_meta', () => null)
  bridge.on('db_save_oa_attempt', ({ id, payload }) => {
    attempts.set(id as string, payload as string)
    return null
  })
  bridge.on('db_get_oa_attempt', ({ id }) => attempts.get(id as string) ?? null)
  bridge.on('db_list_oa_attempts', () => [...attempts].map(([id, payload]) => ({ id, payload, updatedAt: 1 })))
  bridge.on('db_save_oa_template', ({ id, payload }) => {
    templates.set(id as string, { payload: payload as string, createdAt: templates.get(id as string)?.createdAt ?? 1 })
    return null
  })
  bridge.on('db_list_oa_templates', () =>
    [...templates].map(([id, t]) => ({ id, payload: t.payload, createdAt: t.createdAt })),
  )
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

describe('the builder', () => {
  async function pickTwoCs() {
    renderAt('/oa/new')
    fireEvent.click(screen.getByRole('button', { name: 'CS Fundamentals' }))
    const bank = await screen.findByTestId('oa-bank')
    await within(bank).findByText('cs question 1')
    fireEvent.click(within(bank).getByText('cs question 1'))
    fireEvent.click(within(bank).getByText('cs question 2'))
  }

  // the frame shows its right panel only from 1280 px; narrower, the cart and settings must stay on the page
  it.each([
    ['1024 px', false, ['(min-width: 768px)', '(min-width: 1024px)']],
    ['1280 px', true, ['(min-width: 768px)', '(min-width: 1024px)', '(min-width: 1280px)']],
  ])('at %s the cart and settings are in the frame’s right panel: %s', async (_width, inPanel, matching) => {
    stubMatchMedia(matching)
    await pickTwoCs()
    for (const id of ['oa-cart', 'oa-settings']) expect(screen.getByTestId(id).closest('aside') !== null).toBe(inPanel)
    expect(screen.getByTestId('oa-cart-count')).toHaveTextContent('2 questions selected')
  })

  it('with saving off, starts an attempt and saves no template', async () => {
    await pickTwoCs()
    fireEvent.click(screen.getByTestId('oa-save-template'))
    fireEvent.click(screen.getByRole('button', { name: 'Start OA' }))
    const exam = await screen.findByText(/^exam /)
    expect(savedTemplates()).toEqual([])
    const [attempt] = savedAttempts()
    expect(exam).toHaveTextContent(`exam ${attempt.id}`)
    expect(attempt).toMatchObject({ templateId: null, durationMs: 90 * MIN, status: 'in-progress' })
    expect(attempt.questions.map((q) => q.slug)).toEqual(['cs-1', 'cs-2'])
  })

  it('with saving on, the template comes first and the attempt names it', async () => {
    await pickTwoCs()
    fireEvent.click(screen.getByTestId('oa-time-section'))
    expect(screen.getByTestId<HTMLInputElement>('oa-duration').value).toBe('4')
    fireEvent.click(screen.getByRole('button', { name: 'Start OA & Save' }))
    await screen.findByText(/^exam /)
    const [template] = savedTemplates()
    const [attempt] = savedAttempts()
    expect(template).toMatchObject({ durationMins: 4, timing: { mode: 'section', sectionMins: { cs: 4 } } })
    expect(attempt).toMatchObject({
      templateId: template.id,
      durationMs: 4 * MIN,
      timing: { sectionMs: { cs: 4 * MIN }, questionMs: { 'cs-1': 2 * MIN, 'cs-2': 2 * MIN } },
    })
  })

  it('refuses to start with nothing picked', async () => {
    renderAt('/oa/new')
    fireEvent.click(screen.getByRole('button', { name: 'Start OA & Save' }))
    expect(screen.getByRole('alert')).toHaveTextContent('Pick at least one problem (or use Auto-fill).')
    expect(bridge.calls('db_save_oa_attempt')).toEqual([])
  })

  it('"Got it" hides the guide for good and "How does this work?" brings it back', async () => {
    const first = renderAt('/oa/new')
    fireEvent.click(screen.getByRole('button', { name: 'Got it' }))
    expect(localStorage.getItem('quarn:oa-builder:guide-dismissed')).toBe('1')
    first.unmount()
    renderAt('/oa/new')
    expect(screen.queryByText('Build your OA in four steps')).toBeNull()
    fireEvent.click(screen.getByRole('button', { name: /How does this work\?/ }))
    expect(screen.getByText('Build your OA in four steps')).toBeInTheDocument()
    expect(localStorage.getItem('quarn:oa-builder:guide-dismissed')).toBeNull()
  })
})

describe('the remaining time', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [45 * MIN, '45:00'],
    [60 * MIN, '1:00:00'],
    [90 * MIN + 5_000, '1:30:05'],
    [-5, '0:00'],
  ])('%d ms reads %s', (ms, text) => {
    expect(formatRemaining(ms)).toBe(text)
  })
})

describe('the home page', () => {
  function seedAttempt(doc: AttemptDoc) {
    attempts.set(doc.id, JSON.stringify(doc))
  }

  it('an attempt not started shows its whole duration and does not count down; a started one does', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 5, 9), shouldAdvanceTime: true })
    seedAttempt(buildAttempt({ title: 'Waiting', durationMins: 45, questions: [{ slug: 'a' }] }, 'w', 'n', Date.now()))
    seedAttempt({
      ...buildAttempt({ title: 'Running', durationMins: 45, questions: [{ slug: 'a' }] }, 'r', 'n', Date.now() - 1),
      startedAtMs: Date.now() - MIN,
    })
    renderAt('/oa')
    const cards = await screen.findAllByTestId('oa-live-card')
    const timeOf = (title: string) =>
      within(cards.find((c) => c.textContent?.includes(title))!).getByTestId('oa-remaining').textContent
    expect(timeOf('Waiting')).toBe('45:00')
    expect(timeOf('Running')).toBe('44:00')
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_000)
    })
    expect(timeOf('Waiting')).toBe('45:00')
    expect(timeOf('Running')).not.toBe('44:00')
  })

  it('a preset whose section has not loaded launches nothing, and works once it has', async () => {
    let release: () => void = () => undefined
    const loaded = new Promise<void>((resolve) => (release = resolve))
    bridge.on('db_list_section', async ({ section }) => {
      await loaded
      return rows(section as string, 12)
    })
    renderAt('/oa')
    const preset = await screen.findByTestId('oa-preset-dsaTechnical')
    fireEvent.click(preset)
    await act(async () => undefined)
    expect(bridge.calls('db_save_oa_attempt')).toEqual([])
    expect(screen.queryByText(/^exam /)).toBeNull()

    await act(async () => release())
    fireEvent.click(screen.getByTestId('oa-preset-dsaTechnical'))
    await screen.findByText(/^exam /)
    const [attempt] = savedAttempts()
    expect(attempt).toMatchObject({ title: 'DSA Technical Sprint', presetKey: 'dsaTechnical', durationMs: 30 * MIN })
    expect(attempt.questions).toHaveLength(10)
    expect(new Set(attempt.questions.map((q) => q.section))).toEqual(new Set(['dsa-technical']))
  })

  it('an attempt launched from the home page is listed there while the exam page is still loading', async () => {
    // the router keeps the page on screen while the next one loads (and for good when the user goes
    // back to it meanwhile), so the page it launched from must not stay as it was listed
    const ExamStillLoading = lazy(() => new Promise<never>(() => undefined))
    renderAt('/oa', <ExamStillLoading />)
    fireEvent.click(await screen.findByTestId('oa-preset-dsaTechnical'))
    await waitFor(() => expect(savedAttempts()).toHaveLength(1))
    const card = await screen.findByTestId('oa-live-card')
    expect(card.textContent).toContain('DSA Technical Sprint')
    expect(screen.queryByText('loading the page')).toBeNull()
  })

  it('a company template with the camera launches with the same proctoring', async () => {
    const proctoring = {
      camera: true,
      microphone: false,
      screen: false,
      integrity: 'company',
      integrityOverrides: { vision: { enabled: true } },
    }
    templates.set('t1', {
      createdAt: 5,
      payload: JSON.stringify({
        id: 't1',
        createdAt: 5,
        title: 'Strict mock',
        questions: [{ slug: 'cs-1', section: 'cs', title: 'Paging' }],
        timing: { mode: 'overall' },
        proctoring,
      }),
    })
    renderAt('/oa')
    const card = await screen.findByTestId('oa-template-card')
    expect(card).toHaveTextContent('1 problems · 90m')
    fireEvent.click(within(card).getByRole('button', { name: /Start/ }))
    await screen.findByText(/^exam /)
    const [attempt] = savedAttempts()
    expect(attempt).toMatchObject({ templateId: 't1', proctoring, mode: 'standard', durationMs: 90 * MIN })
  })

  it('deleting a saved OA removes it at once, without a dialog', async () => {
    templates.set('t1', { createdAt: 5, payload: JSON.stringify({ id: 't1', title: 'Old', questions: [] }) })
    renderAt('/oa')
    const card = await screen.findByTestId('oa-template-card')
    fireEvent.click(within(card).getByRole('button', { name: 'Delete' }))
    expect(screen.queryByRole('dialog')).toBeNull()
    await waitFor(() => expect(screen.queryByTestId('oa-template-card')).toBeNull())
    expect(JSON.parse(templates.get('t1')!.payload)).toMatchObject({ id: 't1', deleted: true })
  })
})
