// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { bridge } from '@/test/bridge'
import { deferred, type Deferred } from '@/test/deferred'
import { subscribeClock } from '@/assessments/oaClock'
import { POLICY_PRESETS } from '@/assessments/policies'
import { useIntegrityMonitor, type MonitorEventWithWarning, type MonitorOptions } from './useIntegrityMonitor'

const T0 = Date.UTC(2026, 2, 2, 9, 0, 0)
const ATTEMPT = 'att-1'
const FLAG = `quarn:oa:integrity:${ATTEMPT}`

const flush = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0)
  })
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })

let seq = 0
let events: MonitorEventWithWarning[] = []
const types = () => events.map((e) => e.type)
const logged = () => bridge.calls('integrity_log_event')

beforeEach(() => {
  vi.useFakeTimers({ now: T0 })
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  bridge.reset()
  localStorage.clear()
  document.body.innerHTML = ''
  seq = 0
  events = []
  bridge.on('integrity_start_session', () => 'S1')
  bridge.on('integrity_stop_session', () => null)
  bridge.on('integrity_poke', () => null)
  bridge.on('integrity_store_evidence', () => null)
  bridge.on('app_owns_foreground', () => true)
  bridge.on('integrity_log_event', () => ({ seq: ++seq, hash: `h${seq}` }))
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function mount(preset: string, extra: Partial<MonitorOptions> = {}) {
  const props: MonitorOptions = {
    active: true,
    attemptId: ATTEMPT,
    policy: POLICY_PRESETS[preset],
    onEvent: (event) => events.push(event),
    ignoreIdle: false,
    ...extra,
  }
  const hook = renderHook((p: MonitorOptions) => useIntegrityMonitor(p), { initialProps: props })
  await flush()
  return { ...hook, props }
}

function element(html: string): HTMLElement {
  const host = document.createElement('div')
  host.innerHTML = html
  document.body.appendChild(host)
  return host.firstElementChild as HTMLElement
}

/** A clipboard event as the engine sends it; answers whether the page cancelled it. */
function clip(type: 'copy' | 'cut' | 'paste', target: Element, text = ''): boolean {
  const event = new Event(type, { bubbles: true, cancelable: true })
  const data = new Map([['text/plain', text]])
  Object.defineProperty(event, 'clipboardData', {
    value: {
      getData: (format: string) => data.get(format) ?? '',
      setData: (format: string, value: string) => data.set(format, value),
    },
  })
  act(() => {
    target.dispatchEvent(event)
  })
  return event.defaultPrevented
}

function copyFromEditor(text: string) {
  const editor = element('<textarea></textarea>') as HTMLTextAreaElement
  editor.value = `before ${text} after`
  editor.setSelectionRange(7, 7 + text.length)
  return clip('copy', editor)
}

function setVisibility(state: 'hidden' | 'visible') {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state })
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'))
  })
}

function key(init: KeyboardEventInit) {
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }))
  })
}

const outside = (n: number) => 'x'.repeat(n)

describe('pastes', () => {
  it.each([
    ['text copied in the exam, short', 'ab', 'internal'],
    ['text copied in the exam, long', 'y'.repeat(2_000), 'internal'],
  ])('%s is internal', async (_, text, origin) => {
    await mount('company')
    copyFromEditor(text)
    const editor = element('<textarea></textarea>')
    expect(clip('paste', editor, `  ${text}\n`)).toBe(false)
    expect(events.at(-1)).toMatchObject({ type: 'paste', detail: { chars: text.length + 3, origin } })
  })

  it.each([
    ['39 outside characters', '<textarea></textarea>', 39, 'paste', 'short'],
    ['an empty clipboard', '<textarea></textarea>', 0, 'paste', 'unknown'],
    [
      '2,000 characters into a custom test input',
      '<div data-oa-paste-ok><textarea></textarea></div>',
      2_000,
      'paste',
      'testcase',
    ],
  ])('%s is a plain paste', async (_, html, chars, type, origin) => {
    await mount('company')
    const host = element(html)
    const target = host.querySelector('textarea') ?? host
    expect(clip('paste', target, outside(chars))).toBe(false)
    expect(events).toHaveLength(1)
    expect(events[0]).toMatchObject({ type, detail: { chars, origin } })
  })

  it.each([
    ['mock', 'paste_external', false, 0.9],
    ['company', 'paste_blocked', true, 0.9],
  ])('2,000 outside characters 10 s after a return under %s', async (preset, type, cancelled, confidence) => {
    const { result } = await mount(preset)
    setVisibility('hidden')
    await advance(4_000)
    setVisibility('visible')
    await advance(10_000)
    expect(clip('paste', element('<textarea></textarea>'), outside(2_000))).toBe(cancelled)
    expect(types()).toEqual(['tab_switch', 'tab_return', type])
    const paste = events[2]
    expect(paste.detail).toMatchObject({ chars: 2_000, origin: 'external', sinceReturnMs: 10_000, recentPastes: 0 })
    expect(paste.confidence).toBeCloseTo(confidence, 10)
    expect(result.current.counts).toMatchObject(
      type === 'paste_blocked' ? { blockedCount: 1, pasteCount: 0 } : { pasteCount: 1, externalPastes: 1 },
    )
    expect(logged().at(-1)).toMatchObject({ sessionId: 'S1', kind: type, confidence: paste.confidence })
  })

  it('counts earlier external pastes of the last five minutes', async () => {
    await mount('mock')
    const editor = element('<textarea></textarea>')
    // the last one comes 320 s after the first, which no longer counts
    for (const wait of [0, 60_000, 60_000, 200_000]) {
      await advance(wait)
      clip('paste', editor, outside(500))
    }
    const pastes = events.filter((e) => e.type === 'paste_external')
    expect(pastes.map((e) => [e.detail.recentPastes, e.confidence])).toEqual([
      [0, 0.6],
      [1, 0.6],
      [2, 0.65],
      [2, 0.65],
    ])
  })
})

describe('copying', () => {
  it('remembers what an editor puts on the clipboard beyond the drawn selection', async () => {
    await mount('company')
    const whole = Array.from({ length: 80 }, (_, i) => `line ${i}`).join('\n')
    const editor = element('<div contenteditable><div>line 0</div></div>')
    editor.addEventListener('copy', (event) => {
      ;(event as ClipboardEvent).clipboardData!.setData('text/plain', whole)
      event.preventDefault()
    })
    window.getSelection()!.selectAllChildren(editor)
    clip('copy', editor)
    clip('paste', element('<textarea></textarea>'), whole)
    expect(events.map((e) => [e.type, e.detail.origin])).toEqual([
      ['copy', undefined],
      ['paste', 'internal'],
    ])
  })

  it.each([
    ['certification', 'statement', 'copy_blocked', true],
    ['certification', 'editor', 'copy', false],
    ['company', 'statement', 'copy', false],
  ])('under %s, from the %s: %s', async (preset, from, type, cancelled) => {
    await mount(preset)
    let wasCancelled: boolean
    if (from === 'statement') {
      const statement = element('<div data-oa-nocopy><p>Given an array of integers nums</p></div>')
      window.getSelection()!.selectAllChildren(statement.querySelector('p')!)
      wasCancelled = clip('copy', statement.querySelector('p')!)
    } else {
      wasCancelled = copyFromEditor('const seen = new Set()')
    }
    expect(wasCancelled).toBe(cancelled)
    expect(types()).toEqual([type])
  })

  it('a blocked statement copy is not remembered as internal text', async () => {
    await mount('certification')
    const text = 'Given an array of integers nums and an integer target, return indices'
    const statement = element(`<div data-oa-nocopy><p>${text}</p></div>`)
    window.getSelection()!.selectAllChildren(statement.querySelector('p')!)
    clip('copy', statement.querySelector('p')!)
    clip('paste', element('<textarea></textarea>'), text)
    expect(types()).toEqual(['copy_blocked', 'paste_blocked'])
  })
})

describe('shortcuts', () => {
  it('F12 three times within 5 s is one shortcut; another after 5 s counts again', async () => {
    const { result } = await mount('mock')
    key({ key: 'F12' })
    await advance(2_000)
    key({ key: 'F12' })
    await advance(2_000)
    key({ key: 'F12' })
    expect(events.map((e) => e.detail.key)).toEqual(['F12'])
    await advance(1_000)
    key({ key: 'F12' })
    expect(result.current.counts.shortcutCount).toBe(2)
  })

  it.each([
    [{ key: 'PrintScreen' }, 'PrintScreen'],
    [{ key: 'I', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+I'],
    [{ key: 'j', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+J'],
    [{ key: 'C', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+C'],
    [{ key: 'I', ctrlKey: true, shiftKey: true, altKey: true }, null],
    [{ key: 'c', ctrlKey: true }, null],
  ])('%j reports %s', async (init, name) => {
    await mount('mock')
    key(init)
    expect(events.map((e) => e.detail.key)).toEqual(name === null ? [] : [name])
  })
})

describe('the session', () => {
  it.each([
    ['a first opening', false, []],
    ['a reopening', true, ['session_resumed']],
  ])('%s', async (_, flagged, expected) => {
    if (flagged) localStorage.setItem(FLAG, '1')
    await mount('mock')
    expect(bridge.calls('integrity_start_session')).toEqual([
      {
        attemptId: ATTEMPT,
        policy: JSON.stringify({ key: 'mock', clipboard: 'warn' }),
        watchProcesses: true,
        watchDisplays: true,
      },
    ])
    expect(types()).toEqual(expected)
    expect(logged().map((c) => [c.sessionId, c.kind])).toEqual(expected.map((kind) => ['S1', kind]))
    expect(localStorage.getItem(FLAG)).toBe('1')
  })

  it('a session id that arrives after the stop is stopped at once', async () => {
    const start = deferred<string>()
    bridge.on('integrity_start_session', () => start.promise)
    const { rerender, props } = await mount('mock')
    rerender({ ...props, active: false })
    start.resolve('LATE')
    await flush()
    expect(bridge.calls('integrity_stop_session')).toEqual([{ sessionId: 'LATE' }])
    expect(localStorage.getItem(FLAG)).toBeNull()
  })

  it('without a session the events still reach the counters and the page, not the chain', async () => {
    bridge.on('integrity_start_session', () => Promise.reject('store locked'))
    const { result } = await mount('mock')
    key({ key: 'F12' })
    expect(console.warn).toHaveBeenCalledWith('[integrity] session start failed:', 'store locked')
    expect(types()).toEqual(['shortcut'])
    expect(result.current.counts.shortcutCount).toBe(1)
    expect(result.current.risk.score).toBeGreaterThan(0)
    expect(logged()).toEqual([])
  })

  it('stopping removes every listener and stops the session', async () => {
    const { rerender, props } = await mount('mock')
    rerender({ ...props, active: false })
    await flush()
    expect(bridge.calls('integrity_stop_session')).toEqual([{ sessionId: 'S1' }])
    expect(bridge.listening('integrity://event') + bridge.listening('window://blur')).toBe(0)
    key({ key: 'F12' })
    clip('paste', element('<textarea></textarea>'), outside(2_000))
    setVisibility('hidden')
    await advance(60_000)
    expect(events).toEqual([])
  })

  it.each([
    ['integrity://event', '[integrity] listen failed:'],
    ['window://blur', '[integrity] focus listen failed:'],
  ])('a refused %s listener is logged and the rest keeps working', async (refused, tag) => {
    const listen = bridge.listen.getMockImplementation()!
    bridge.listen.mockImplementation(async (event, fn) => {
      if (event === refused) throw 'not allowed'
      return listen(event, fn)
    })
    try {
      await mount('mock')
      key({ key: 'F12' })
      expect(console.warn).toHaveBeenCalledWith(tag, 'not allowed')
      expect(types()).toEqual(['shortcut'])
    } finally {
      bridge.listen.mockImplementation(listen)
    }
  })

  it('asks for the session once the watcher is heard, and keeps what it reports before the id arrives', async () => {
    const start = deferred<string>()
    bridge.on('integrity_start_session', () => {
      // the watcher reports what already runs as the session opens, before its id reaches the page
      expect(bridge.listening('integrity://event')).toBe(1)
      bridge.emit('integrity://event', {
        sessionId: 'S1',
        type: 'app_flagged',
        detail: { name: 'firefox', baseline: true },
      })
      bridge.emit('integrity://event', { sessionId: 'OTHER', type: 'app_flagged', detail: { name: 'chrome' } })
      return start.promise
    })
    await mount('company')
    expect(bridge.calls('integrity_start_session')).toHaveLength(1)
    expect(types()).toEqual([])
    start.resolve('S1')
    await flush()
    expect(types()).toEqual(['app_flagged'])
    expect(events[0].detail).toMatchObject({ name: 'firefox', baseline: true })
    expect(logged().map((c) => [c.sessionId, c.kind])).toEqual([['S1', 'app_flagged']])
  })

  it('keeps the watcher findings of its own session only', async () => {
    const { result } = await mount('mock')
    act(() => {
      bridge.emit('integrity://event', { sessionId: 'OTHER', type: 'app_flagged', detail: { category: 'browser' } })
      bridge.emit('integrity://event', {
        sessionId: 'S1',
        type: 'app_flagged',
        detail: { category: 'browser', name: 'firefox', baseline: true },
      })
    })
    expect(events).toHaveLength(1)
    expect(events[0]).toMatchObject({
      type: 'app_flagged',
      severity: 'high',
      confidence: 0.7,
      detail: { category: 'browser', name: 'firefox', baseline: true },
      warn: 'A restricted application was detected — recorded.',
    })
    expect(result.current.counts.flaggedApps).toBe(1)
  })
})

describe('leaving and returning', () => {
  it.each([
    ['the foreground query answers true', () => true, []],
    ['it answers false', () => false, ['tab_switch', 'tab_return']],
    ['it fails', () => Promise.reject('no window'), ['tab_switch', 'tab_return']],
  ])('a focus loss where %s', async (_, answer, expected) => {
    bridge.on('app_owns_foreground', answer)
    const beats = vi.fn()
    const unsubscribe = subscribeClock(beats)
    await mount('mock')
    beats.mockClear()
    act(() => bridge.emit('window://blur'))
    await flush()
    await advance(7_000)
    act(() => bridge.emit('window://focus'))
    await flush()
    expect(beats).toHaveBeenCalledTimes(2 + 7)
    expect(types()).toEqual(expected)
    if (expected.length > 0) {
      expect(events[0].detail.source).toBe('window')
      expect(events[1]).toMatchObject({ awayMs: 7_000, detail: { awayMs: 7_000, source: 'window' } })
      expect(bridge.calls('integrity_poke')).toEqual([{ sessionId: 'S1' }, { sessionId: 'S1' }])
    }
    unsubscribe()
  })

  it('a focus that comes back before the foreground answer starts no absence', async () => {
    const answer = deferred<boolean>()
    bridge.on('app_owns_foreground', () => answer.promise)
    await mount('mock')
    act(() => bridge.emit('window://blur'))
    act(() => bridge.emit('window://focus'))
    answer.resolve(false)
    await flush()
    expect(events).toEqual([])
  })

  it('a hidden document is one absence however often it is reported', async () => {
    const { result } = await mount('mock')
    setVisibility('hidden')
    await advance(3_000)
    setVisibility('hidden')
    await advance(2_000)
    setVisibility('visible')
    setVisibility('visible')
    expect(types()).toEqual(['tab_switch', 'tab_return'])
    expect(events[1].awayMs).toBe(5_000)
    expect(result.current.counts).toMatchObject({ tabSwitches: 1, awayMs: 5_000 })
  })
})

describe('idleness and fullscreen', () => {
  it('idle after 30 s without input, counted from the last input; none while ignored', async () => {
    const { result, rerender, props } = await mount('mock')
    await advance(20_000)
    act(() => {
      window.dispatchEvent(new MouseEvent('mousemove'))
    })
    await advance(30_000)
    expect(events.map((e) => e.idleMs)).toEqual([30_000])
    expect(result.current.counts).toMatchObject({ idleCount: 1, idleMs: 30_000 })
    rerender({ ...props, ignoreIdle: true })
    await advance(120_000)
    expect(events).toHaveLength(1)
  })

  it.each([
    ['certification', ['fullscreen_exit']],
    ['company', []],
  ])('leaving fullscreen under %s', async (preset, expected) => {
    let current: Element | null = null
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => current })
    await mount(preset)
    current = document.documentElement
    act(() => {
      document.dispatchEvent(new Event('fullscreenchange'))
    })
    current = null
    act(() => {
      document.dispatchEvent(new Event('fullscreenchange'))
      document.dispatchEvent(new Event('webkitfullscreenchange'))
    })
    expect(types()).toEqual(expected)
  })
})

describe('logging and evidence', () => {
  it('logs the catalogue fields and stores evidence only under the seq its log returned', async () => {
    const log = deferred<{ seq: number; hash: string }>()
    bridge.on('integrity_log_event', () => log.promise)
    const { result } = await mount('company')
    await advance(1_234)
    const image = new Uint8Array([255, 216, 1])
    act(() => result.current.report('vision_multiple_faces', { faces: 2 }, 0.8, image))
    expect(logged()).toEqual([
      {
        sessionId: 'S1',
        ts: T0 + 1_234,
        kind: 'vision_multiple_faces',
        severity: 'high',
        confidence: 0.8,
        detail: JSON.stringify({ faces: 2, mono: Math.round(performance.now()) }),
      },
    ])
    expect(events[0].warn).toBe('More than one face is visible — recorded.')
    await flush()
    expect(bridge.calls('integrity_store_evidence')).toEqual([])
    log.resolve({ seq: 7, hash: 'h7' })
    await flush()
    expect(bridge.calls('integrity_store_evidence')).toEqual([{ sessionId: 'S1', seq: 7, image: [255, 216, 1] }])
  })

  it('a failed log stores no evidence', async () => {
    bridge.on('integrity_log_event', () => Promise.reject('disk full'))
    const { result } = await mount('company')
    act(() => result.current.report('vision_phone_detected', {}, undefined, new Uint8Array([1])))
    await flush()
    expect(console.warn).toHaveBeenCalledWith('[integrity] log failed:', 'disk full')
    expect(bridge.calls('integrity_store_evidence')).toEqual([])
    expect(events[0].confidence).toBe(0.65)
  })

  it('keeps the counters of every kind', async () => {
    const { result } = await mount('mock')
    act(() => {
      for (const type of ['blur', 'cut', 'copy', 'copy_blocked', 'display_change', 'app_flagged_closed'])
        result.current.report(type)
      result.current.report('focus', { awayMs: 1_500 })
    })
    expect(result.current.counts).toMatchObject({
      blurCount: 1,
      cutCount: 1,
      copyCount: 1,
      blockedCount: 1,
      displayChanges: 1,
      flaggedApps: 0,
      awayMs: 1_500,
    })
  })
})

describe('quiesce and resume', () => {
  it('awaits a held-back log and its evidence, logs nothing after, and resumes in the same session', async () => {
    const logs: Deferred<{ seq: number; hash: string }>[] = []
    const store = deferred<null>()
    bridge.on('integrity_log_event', () => {
      logs.push(deferred())
      return logs[logs.length - 1].promise
    })
    bridge.on('integrity_store_evidence', () => store.promise)
    localStorage.setItem(FLAG, '1')
    const { result } = await mount('mock')
    logs[0].resolve({ seq: 1, hash: 'h1' })
    act(() => result.current.report('vision_phone_in_hand', {}, 0.9, new Uint8Array([9])))

    let settled = false
    let quiet!: Promise<void>
    act(() => {
      quiet = result.current.quiesce().then(() => {
        settled = true
      })
    })
    key({ key: 'F12' })
    clip('paste', element('<textarea></textarea>'), outside(2_000))
    setVisibility('hidden')
    act(() => {
      result.current.report('vision_multiple_faces', {}, 0.6)
      bridge.emit('integrity://event', { sessionId: 'S1', type: 'display_change', detail: { monitors: 2 } })
    })
    await advance(60_000)
    expect(settled).toBe(false)

    logs[1].resolve({ seq: 2, hash: 'h2' })
    await flush()
    expect(bridge.calls('integrity_store_evidence')).toEqual([{ sessionId: 'S1', seq: 2, image: [9] }])
    expect(settled).toBe(false)
    store.reject('disk full')
    await act(async () => {
      await quiet
    })
    expect(settled).toBe(true)
    expect(logged().map((c) => c.kind)).toEqual(['session_resumed', 'vision_phone_in_hand'])

    bridge.on('integrity_log_event', () => ({ seq: 9, hash: 'h9' }))
    act(() => result.current.resume())
    await advance(5_000)
    key({ key: 'F12' })
    expect(logged().at(-1)).toMatchObject({ sessionId: 'S1', kind: 'shortcut' })
    // the page was hidden while quiet: coming back is not half an absence
    setVisibility('visible')
    expect(types()).not.toContain('tab_return')
    expect(bridge.calls('integrity_start_session')).toHaveLength(1)
    expect(types().filter((t) => t === 'session_resumed')).toHaveLength(1)
  })

  it('waits for a session still being opened and for its first log, so its head is final before the seal', async () => {
    const start = deferred<string>()
    const log = deferred<{ seq: number; hash: string }>()
    bridge.on('integrity_start_session', () => start.promise)
    bridge.on('integrity_log_event', () => log.promise)
    localStorage.setItem(FLAG, '1')
    const { result } = await mount('mock')
    let settled = false
    act(() => {
      void result.current.quiesce().then(() => {
        settled = true
      })
    })
    start.resolve('S2')
    await flush()
    expect(logged().map((c) => [c.sessionId, c.kind])).toEqual([['S2', 'session_resumed']])
    expect(settled).toBe(false)
    log.resolve({ seq: 1, hash: 'h1' })
    await flush()
    expect(settled).toBe(true)
  })
})
