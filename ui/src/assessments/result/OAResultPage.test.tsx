import { fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import { MemoryRouter, Route, Routes, useParams } from 'react-router'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { bridge } from '@/test/bridge'
import { fakeAuth, fakeUser } from '@/test/auth'
import { AppProviders } from '@/test/providers'
import { WithFrame } from '@/test/frame'
import { buildAttempt, type AttemptDoc } from '../attemptModel'
import OAResultPage from './OAResultPage'

const MIN = 60_000
const START = 1_700_000_000_000

function ExamStandIn() {
  return <p>exam {useParams().attemptId}</p>
}

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders auth={fakeAuth({ user: fakeUser() })} session={{ uid: 'u1', getIdToken: async () => 't' }}>
        <WithFrame>
          <Routes>
            <Route path="/oa/:attemptId/result" element={<OAResultPage />} />
            <Route path="/oa/:attemptId" element={<ExamStandIn />} />
          </Routes>
        </WithFrame>
      </AppProviders>
    </MemoryRouter>,
  )
}

type Q = { slug: string; section: string; title: string; difficulty: string; topic: string; problemUrl?: string }

function attemptOf(questions: Q[], overrides: Partial<AttemptDoc> = {}): AttemptDoc {
  return {
    ...buildAttempt({ title: 'Mock OA', durationMins: 45, questions }, 'a1', 'n1', START - MIN),
    status: 'expired',
    startedAtMs: START,
    finishedAtMs: START + 45 * MIN,
    ...overrides,
  }
}

const q = (slug: string, topic: string, extra: Partial<Q> = {}): Q => ({
  slug,
  section: 'dsa',
  title: slug,
  difficulty: 'Easy',
  topic,
  ...extra,
})

const stored = new Map<string, string>()
const event = (seq: number, type: string, severity = 'medium', detail: unknown = {}) => ({
  sessionId: 's1',
  seq,
  ts: START + seq * 61_000,
  type,
  severity,
  confidence: 1,
  detail: JSON.stringify(detail),
})

type Verification = {
  sessionId: string
  headSeq: number
  headHash: string
  events: number
  ok: boolean
  brokenAt: number | null
  policy?: string
}

function serve(
  doc: AttemptDoc,
  events: ReturnType<typeof event>[] = [],
  heads = { headSeq: 0, headHash: 'h0' },
  verify?: Verification[],
) {
  stored.set(doc.id, JSON.stringify(doc))
  bridge.on('db_get_oa_attempt', ({ id }) => stored.get(id as string) ?? null)
  bridge.on('db_list_oa_attempts', () => [...stored].map(([id, payload]) => ({ id, payload, updatedAt: 1 })))
  bridge.on('db_save_oa_attempt', ({ id, payload }) => {
    stored.set(id as string, payload as string)
    return null
  })
  bridge.on('integrity_events', () => events)
  bridge.on(
    'integrity_verify',
    () => verify ?? [{ sessionId: 's1', ...heads, events: events.length, ok: true, brokenAt: null }],
  )
  bridge.on('integrity_list_evidence', () => [])
}

beforeEach(() => {
  bridge.reset()
  stored.clear()
  bridge.on('db_get_meta', ({ key }) => (key === 'profile:u1' ? JSON.stringify({ codeforcesHandle: 'tourist' }) : null))
  bridge.on('db_list_section', () => [])
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.restoreAllMocks()
})

describe('OAResultPage', () => {
  it('sends an attempt still in progress back to the exam', async () => {
    serve(attemptOf([q('a', 'Array')], { status: 'in_progress' as never }))
    renderAt('/oa/a1/result')
    expect(await screen.findByText('exam a1')).toBeTruthy()
  })

  it('says so when the attempt does not exist', async () => {
    serve(attemptOf([q('a', 'Array')]))
    renderAt('/oa/nope/result')
    expect(await screen.findByText('Attempt not found')).toBeTruthy()
    expect(screen.getByText('Back to OA Simulator').closest('a')!.getAttribute('href')).toBe('/oa')
  })

  it.each([
    ['two topics as bars', [q('a', 'Array'), q('b', 'Graph')], 'oa-topic-bars', 'oa-topic-radar'],
    ['three topics as a radar', [q('a', 'Array'), q('b', 'Graph'), q('c', 'Tree')], 'oa-topic-radar', 'oa-topic-bars'],
  ])('draws %s', async (_, questions, shown, absent) => {
    serve(attemptOf(questions))
    renderAt('/oa/a1/result')
    await screen.findByTestId(shown)
    expect(screen.queryByTestId(absent)).toBeNull()
    expect(screen.getByText('Auto-submitted (time up)')).toBeTruthy()
  })

  it('keeps the penalties and the report when the log cannot be read', async () => {
    serve(
      attemptOf([q('a', 'Array')], {
        proctoring: { camera: false, microphone: false, screen: false, integrity: 'company' },
      }),
    )
    bridge.on('integrity_verify', () => {
      throw 'poisoned lock: another task failed inside'
    })
    renderAt('/oa/a1/result')
    const text = 'Integrity log unavailable: poisoned lock: another task failed inside'
    expect(within(await screen.findByTestId('oa-penalties')).getByText(text)).toBeTruthy()
    expect(within(screen.getByTestId('oa-integrity-report')).getByText(text)).toBeTruthy()
    expect(console.error).toHaveBeenCalledWith('[OAIntegrityReport] load failed:', expect.anything())
  })

  it('deducts under the company policy and shows the anchored chain', async () => {
    const events = [1, 2, 3, 4, 5].map((seq) => event(seq, 'tab_switch'))
    serve(
      attemptOf([q('a', 'Array')], {
        proctoring: { camera: false, microphone: false, screen: false, integrity: 'company' },
        perProblem: { a: { solved: true } },
        integrityAnchors: [{ sessionId: 's1', headSeq: 5, headHash: 'h5' }],
      }),
      events,
      { headSeq: 5, headHash: 'h5' },
    )
    renderAt('/oa/a1/result')
    const penalties = await screen.findByTestId('oa-penalties')
    expect(within(penalties).getByText('−0.3 (2%)')).toBeTruthy()
    expect(within(penalties).getByText('14.7 / 15')).toBeTruthy()
    const report = screen.getByTestId('oa-integrity-report')
    expect(within(report).getByTestId('oa-chain-badge').textContent).toBe('Verified + anchored')
    expect(within(report).getByText('Company OA policy · 5 events · scored as at submit time')).toBeTruthy()
  })

  const company = { camera: false, microphone: false, screen: false, integrity: 'company' }
  const anchored = { integrityAnchors: [{ sessionId: 's1', headSeq: 5, headHash: 'h5' }] }

  // Edits of the store that leave the attempt's sealed heads without the events they sealed.
  it.each([
    [
      'every event row deleted',
      [{ sessionId: 's1', headSeq: 5, headHash: 'h5', events: 0, ok: false, brokenAt: 5 }],
      'Company OA policy · 0 events · scored as at submit time',
    ],
    ['the sessions moved to another attempt', [], 'Company OA policy · 0 events · scored as at submit time'],
  ])('reports a tampered log when %s', async (_, verify, subtitle) => {
    serve(attemptOf([q('a', 'Array')], { proctoring: company, ...anchored }), [], undefined, verify)
    renderAt('/oa/a1/result')
    const report = await screen.findByTestId('oa-integrity-report')
    expect(within(report).getByTestId('oa-chain-badge').textContent).toBe('Log tampered')
    expect(within(report).getByText(subtitle)).toBeTruthy()
    // the exam's counters are all 0, but a changed log is no clean run
    const log = screen.getByTestId('oa-integrity-log')
    expect(within(log).queryByText(/^Clean run/)).toBeNull()
    expect(within(log).getByText(/^The stored integrity log was changed after the exam/)).toBeTruthy()
  })

  it('shows no report for an attempt that never had an integrity session', async () => {
    serve(attemptOf([q('a', 'Array')]), [], undefined, [])
    renderAt('/oa/a1/result')
    await screen.findByTestId('oa-integrity-log')
    await waitFor(() => expect(bridge.calls('integrity_list_evidence')).toHaveLength(1))
    expect(screen.queryByTestId('oa-integrity-report')).toBeNull()
  })

  it('deducts under the sealed policy when the attempt claims another', async () => {
    const events = [1, 2, 3, 4, 5].map((seq) => event(seq, 'tab_switch'))
    const sealedCompany = JSON.stringify({ key: 'company', clipboard: 'restrict-external' })
    serve(
      attemptOf([q('a', 'Array')], {
        proctoring: { ...company, integrity: 'practice' },
        perProblem: { a: { solved: true } },
        ...anchored,
      }),
      events,
      undefined,
      [{ sessionId: 's1', headSeq: 5, headHash: 'h5', events: 5, ok: true, brokenAt: null, policy: sealedCompany }],
    )
    renderAt('/oa/a1/result')
    const penalties = await screen.findByTestId('oa-penalties')
    expect(within(penalties).getByText('−0.3 (2%)')).toBeTruthy()
    const report = screen.getByTestId('oa-integrity-report')
    expect(within(report).getByTestId('oa-chain-badge').textContent).toBe('Log tampered')
    expect(within(report).getByText('Company OA policy · 5 events · scored as at submit time')).toBeTruthy()
  })

  it('does not call a run clean above a report that lists flagged events', async () => {
    serve(attemptOf([q('a', 'Array')]), [event(1, 'tab_switch'), event(2, 'tab_return', 'info')], {
      headSeq: 2,
      headHash: 'h2',
    })
    renderAt('/oa/a1/result')
    await screen.findByTestId('oa-integrity-report')
    const log = screen.getByTestId('oa-integrity-log')
    expect(within(log).queryByText(/^Clean run/)).toBeNull()
    expect(within(log).getByText(/^On a real proctored OA/)).toBeTruthy()
  })

  it('counts the accuracy over the submitted questions listed under "Your submissions"', async () => {
    serve(
      attemptOf([q('a', 'Array'), q('b', 'Graph'), q('c', 'Tree')], {
        perProblem: {
          a: { code: { python: 'print(1)' }, submitted: true, solved: true },
          b: { code: { python: 'print(2)' }, submitted: true },
          c: { code: { python: 'draft only' } },
        },
      }),
    )
    renderAt('/oa/a1/result')
    const card = await screen.findByTestId('oa-card-accuracy')
    expect(within(card).getByText('50%')).toBeTruthy()
    expect(within(card).getByText('AC ÷ all subs')).toBeTruthy()
  })

  it('exports the log as a JSON download named after the attempt', async () => {
    serve(attemptOf([q('a', 'Array')]), [event(1, 'tab_switch')], { headSeq: 1, headHash: 'h1' })
    const blobs: Blob[] = []
    const created = vi.fn((blob: Blob) => {
      blobs.push(blob)
      return 'blob:export'
    })
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: created, revokeObjectURL: vi.fn() }))
    const clicks: { download: string; href: string }[] = []
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push({ download: this.download, href: this.href })
    })
    renderAt('/oa/a1/result')
    fireEvent.click(await screen.findByText('Export'))
    expect(clicks).toEqual([{ download: 'integrity-a1.json', href: 'blob:export' }])
    const text = await blobs[0].text()
    expect(Object.keys(JSON.parse(text))).toEqual([
      'attemptId',
      'policy',
      'risk',
      'breakdown',
      'verify',
      'anchors',
      'events',
    ])
    expect(text.startsWith('{\n  "attemptId": "a1",\n  "policy": "practice",')).toBe(true)
    vi.unstubAllGlobals()
  })

  it('re-checks a Codeforces question, saves the attempt and shows it solved', async () => {
    const cf = q('1900A', 'Greedy', {
      section: 'cp',
      title: 'Cover',
      problemUrl: 'https://codeforces.com/contest/1900/problem/A',
    })
    serve(attemptOf([cf]))
    bridge.on('cf_status', () => ({
      status: 'OK',
      result: [
        {
          id: 9,
          creationTimeSeconds: (START + 55 * MIN) / 1000,
          verdict: 'OK',
          problem: { contestId: 1900, index: 'A' },
        },
      ],
    }))
    renderAt('/oa/a1/result')
    const section = await screen.findByTestId('oa-cf-recheck')
    expect(within(section).getByText('Currently unsolved')).toBeTruthy()
    fireEvent.click(within(section).getByText('Re-check now'))
    await waitFor(() => expect(bridge.calls('db_save_oa_attempt')).toHaveLength(1))
    expect(bridge.calls('cf_status')).toEqual([{ handle: 'tourist' }])
    // the page reloads the saved attempt: the question now counts as solved
    await waitFor(() => expect(screen.getByTestId('oa-card-solved').textContent).toContain('1 / 1'))
    expect(within(section).getByText('Now marked solved')).toBeTruthy()
    expect(
      within(section).getByText('Accepted submission found — marked solved and your score has been updated.'),
    ).toBeTruthy()
  })
  it.each([
    ['shows a stored image as a JPEG', () => [255, 216, 255], 'img'],
    ['says when the image is missing', () => null, "Couldn't load this evidence image."],
    [
      'says when the image cannot be read',
      () => Promise.reject(new Error('Query returned no rows')),
      "Couldn't load this evidence image.",
    ],
  ])('evidence viewer %s', async (_, answer, expected) => {
    serve(attemptOf([q('a', 'Array')]), [event(1, 'tab_switch'), event(2, 'vision_phone_in_hand', 'high')], {
      headSeq: 2,
      headHash: 'h2',
    })
    bridge.on('integrity_list_evidence', () => [{ sessionId: 's1', seq: 2 }])
    bridge.on('integrity_get_evidence', answer)
    const blobs: Blob[] = []
    vi.stubGlobal(
      'URL',
      Object.assign(URL, {
        createObjectURL: (blob: Blob) => (blobs.push(blob), 'blob:evidence'),
        revokeObjectURL: vi.fn(),
      }),
    )
    renderAt('/oa/a1/result')
    const evidenceButtons = await screen.findAllByText('Evidence')
    expect(evidenceButtons).toHaveLength(1)
    fireEvent.click(evidenceButtons[0])
    const dialog = screen.getByRole('dialog')
    expect(within(dialog).getByText(/· local evidence, never uploaded$/)).toBeTruthy()
    expect(within(dialog).getByText('Phone in hand')).toBeTruthy()
    expect(bridge.calls('integrity_get_evidence')).toEqual([{ sessionId: 's1', seq: 2 }])
    if (expected === 'img') {
      const img = await within(dialog).findByRole('img')
      expect(img.getAttribute('src')).toBe('blob:evidence')
      expect(blobs[0].type).toBe('image/jpeg')
      expect(blobs[0].size).toBe(3)
    } else {
      expect(await within(dialog).findByText(expected)).toBeTruthy()
    }
    vi.unstubAllGlobals()
  })
})
