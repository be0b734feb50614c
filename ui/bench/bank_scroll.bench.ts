// @vitest-environment jsdom
// One scroll step of a bank list, as the section page shows it, over 100 questions (drawn whole,
// the baseline), 1,000 and 10,000:
//   cd ui && npx vitest bench --run --project components bench/bank_scroll.bench.ts
//
// A step moves the view 120 px down the list (a notch of the mouse wheel) from part way down, fires
// the scroll event, runs the frame's callbacks and lets React finish: the figure is the script's and
// the component tree's work for the step, not the engine's layout and paint, which the test DOM does
// not do. (The engine itself is not driven here: synchronising 10,000 questions into the test build
// takes longer than a benchmark run should.)

import { act, createElement } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { MemoryRouter } from 'react-router'
import { bench, describe, vi } from 'vitest'
import { SessionProvider } from '@/core/session'
import { BankList } from '@/library/banks/BankList'

const COMPANIES = ['Amazon', 'Google', 'Microsoft', 'Meta', 'Adobe', 'Uber', 'Flipkart', 'Goldman Sachs', 'Zoho']
const WORDS = ['array', 'tree', 'graph', 'window', 'sum', 'path', 'matrix', 'string', 'cache', 'heap', 'merge']

function bank(count: number) {
  return Array.from({ length: count }, (_, i) => ({
    slug: `q-${String(i).padStart(5, '0')}`,
    frontmatter: [
      '---',
      `title: ${Array.from({ length: 2 + (i % 7) }, (_, k) => WORDS[(i + k) % WORDS.length]).join(' ')} ${i}`,
      `difficulty: ${['Easy', 'Medium', 'Hard'][i % 3]}`,
      `topic: ${WORDS[i % WORDS.length]}`,
      `companies: [${COMPANIES.slice(i % 5, (i % 5) + (i % 4)).join(', ')}]`,
      '---',
    ].join('\n'),
  }))
}

const banks: Record<string, ReturnType<typeof bank>> = {
  small: bank(100),
  mid: bank(1000),
  big: bank(10_000),
}

vi.mock('@/core/ipc', () => ({
  invoke: async (cmd: string, args: { section?: string } = {}) => {
    if (cmd === 'db_list_section') return banks[args.section ?? ''] ?? []
    if (cmd === 'db_list_progress') return { 'q-00003': 'solved', 'q-00007': 'attempted' }
    return null
  },
  listen: async () => () => undefined,
}))
;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true

// The test DOM lays nothing out: rows are 53 px, the list starts 300 px down a 700 px window and
// the window is scrolled by `scrolled`.
const ROW_PX = 53
let scrolled = 0
Object.defineProperty(window, 'innerHeight', { value: 700, configurable: true })
HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
  if (this.getAttribute('role') === 'rowgroup') return new DOMRect(0, 300 - scrolled, 1000, 1000)
  return new DOMRect(0, 0, 1000, ROW_PX)
}
// Frames run when the step asks for them.
let frames: FrameRequestCallback[] = []
window.requestAnimationFrame = (cb) => {
  frames.push(cb)
  return frames.length
}
window.cancelAnimationFrame = () => undefined

interface Mounted {
  root: Root
  host: HTMLElement
}

async function mount(section: string): Promise<Mounted> {
  const host = document.createElement('div')
  document.body.appendChild(host)
  const root = createRoot(host)
  const user = { uid: 'u1', getIdToken: async () => 'tok' }
  await act(async () =>
    root.render(
      createElement(MemoryRouter, null, createElement(SessionProvider, { user }, createElement(BankList, { section }))),
    ),
  )
  // part way down, so that the window moves with every step
  scrolled = 300 + ROW_PX * Math.min(50, banks[section].length / 3)
  step(0)
  return { root, host }
}

function unmount(m: Mounted) {
  act(() => m.root.unmount())
  m.host.remove()
}

function step(px: number) {
  scrolled += px
  act(() => {
    window.dispatchEvent(new Event('scroll'))
    const run = frames
    frames = []
    for (const cb of run) cb(performance.now())
  })
}

let sign = 1
describe('one scroll step', () => {
  let list: Mounted | null = null
  const on = (section: string) => ({
    time: 0,
    iterations: 40,
    warmupIterations: 5,
    setup: async () => {
      list = await mount(section)
    },
    teardown: () => {
      if (list) unmount(list)
      list = null
    },
  })
  // down and back up in turn, so that the view stays part way down
  const scroll = () => {
    sign = -sign
    step(120 * sign)
  }
  bench('100 questions (baseline)', scroll, on('small'))
  bench('1,000 questions', scroll, on('mid'))
  bench('10,000 questions', scroll, on('big'))
})
