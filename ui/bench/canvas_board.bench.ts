// @vitest-environment jsdom
// A big canvas in the editor, as the notes page shows it: the stored text handed to the canvas
// slot, every change handed back as text and fed in again, as the page's open document does.
//   cd ui && npx vitest bench --run --project components bench/canvas_board.bench.ts
//
// Each figure of a 5,000-shape board stands beside the same step on a 100-shape board: opening
// (reading the text and drawing the board), one pan step (a wheel notch), one zoom step (a
// Ctrl+wheel notch), one step of a zoom that keeps going one way for a while, and the view written
// into the document after a pan (the 600 ms timer, the text made, handed back and shown again). The
// DOM is the test DOM: these figures hold the script's and the component tree's work, not the
// engine's layout and paint.

import { act, createElement, useState } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { bench, describe, vi } from 'vitest'
import {
  defaultTextStyle,
  serializeCanvas,
  type CanvasDocument,
  type CanvasElement,
} from '@/notes/canvas/canvasDocument'
import { CanvasSlot } from '@/notes/canvas/CanvasSlot'

vi.mock('@/core/ipc', () => ({ invoke: async () => null, listen: async () => () => undefined }))
;(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true
// The test DOM lays nothing out: the board is given the size of a board in a 1280 × 800 window.
HTMLElement.prototype.getBoundingClientRect = () => new DOMRect(0, 0, 1000, 700)

const STYLE = { ...defaultTextStyle, align: 'center' as const }

/** Shapes on a grid of 100 columns, every third with a label, every fifth joined to the next. */
function boardText(count: number): string {
  const elements: CanvasElement[] = Array.from({ length: count }, (_, i) => ({
    id: `c${i.toString(36)}-${i}`,
    kind: 'shape',
    shapeKind: i % 7 === 0 ? 'ellipse' : 'rect-rounded',
    x: (i % 100) * 160,
    y: Math.floor(i / 100) * 110,
    w: 120,
    h: 70,
    color: '#3b82f6',
    fill: '#3b82f6',
    fillOpacity: 0.15,
    strokeWidth: 2,
    text: i % 3 === 0 ? `Shape ${i}` : '',
    ...(i % 3 === 0 ? { textStyle: STYLE } : {}),
  }))
  const connectors = elements
    .filter((_, i) => i % 5 === 0 && i + 1 < count)
    .map((e, k) => ({
      id: `k${k}`,
      from: e.id,
      to: elements[elements.indexOf(e) + 1].id,
      color: '#3b82f6',
      width: 2,
      arrow: 'end' as const,
      routing: 'straight' as const,
      dashed: false,
    }))
  const doc: CanvasDocument = { version: 2, elements, connectors, view: { x: 0, y: 0, scale: 1 } }
  return serializeCanvas(doc)
}

const BIG = boardText(5000)
const SMALL = boardText(100)
console.log(`board text: 5,000 shapes ${(BIG.length / 2 ** 20).toFixed(2)} MiB, 100 shapes ${SMALL.length} B`)

// The page's part: it keeps the text and hands it back.
function Page({ initial }: { initial: string }) {
  const [text, setText] = useState(initial)
  return createElement(CanvasSlot, { path: 'board.canvas', text, onChange: setText })
}

interface Mounted {
  root: Root
  host: HTMLElement
  surface: HTMLElement
}

function mount(text: string): Mounted {
  const host = document.createElement('div')
  document.body.appendChild(host)
  const root = createRoot(host)
  act(() => root.render(createElement(Page, { initial: text })))
  return { root, host, surface: host.querySelector('[data-testid="canvas-surface"]') as HTMLElement }
}

function unmount(m: Mounted) {
  act(() => m.root.unmount())
  m.host.remove()
}

let wheelSign = 1
function wheel(m: Mounted, zoom: boolean) {
  // alternate directions, so that the view stays near the start and the zoom inside its range
  wheelSign = -wheelSign
  notch(m, zoom, wheelSign)
}

// A steady zoom: six notches out, six back in, and so on, so that shapes keep entering and leaving
// the view, where a notch and its way back may leave the drawn set as it was.
let sweepStep = 0
function sweep(m: Mounted) {
  notch(m, true, Math.floor(sweepStep++ / 6) % 2 === 0 ? 1 : -1)
}

function notch(m: Mounted, zoom: boolean, sign: number) {
  act(() => {
    m.surface.dispatchEvent(
      new WheelEvent('wheel', {
        deltaX: 0,
        deltaY: 100 * sign,
        ctrlKey: zoom,
        clientX: 400,
        clientY: 300,
        bubbles: true,
        cancelable: true,
      }),
    )
  })
}

const FEW = { time: 0, iterations: 5, warmupIterations: 1 }
const MANY = { time: 0, iterations: 20, warmupIterations: 3 }

describe('open a canvas', () => {
  bench('100 shapes (baseline)', () => unmount(mount(SMALL)), FEW)
  bench('5,000 shapes', () => unmount(mount(BIG)), FEW)
})

for (const [what, zoom] of [
  ['pan', false],
  ['zoom', true],
] as const) {
  describe(`one ${what} step`, () => {
    let board: Mounted | null = null
    const on = (text: string) => ({
      ...MANY,
      setup: () => {
        board = mount(text)
      },
      teardown: () => {
        if (board) unmount(board)
        board = null
      },
    })
    bench('100 shapes (baseline)', () => wheel(board!, zoom), on(SMALL))
    bench('5,000 shapes', () => wheel(board!, zoom), on(BIG))
  })
}

describe('one step of a steady zoom', () => {
  let board: Mounted | null = null
  const on = (text: string) => ({
    ...MANY,
    setup: () => {
      sweepStep = 0
      board = mount(text)
    },
    teardown: () => {
      if (board) unmount(board)
      board = null
    },
  })
  bench('100 shapes (baseline)', () => sweep(board!), on(SMALL))
  bench('5,000 shapes', () => sweep(board!), on(BIG))
})

describe('the view written after a pan', () => {
  let board: Mounted | null = null
  const on = (text: string) => ({
    ...FEW,
    setup: () => {
      // the bench's own clock stays real
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
      board = mount(text)
    },
    teardown: () => {
      if (board) unmount(board)
      board = null
      vi.useRealTimers()
    },
  })
  // the pan's own step is in the figures above; this one is what its settling costs
  const settle = () => {
    wheel(board!, false)
    act(() => vi.advanceTimersByTime(600))
  }
  bench('100 shapes (baseline)', settle, on(SMALL))
  bench('5,000 shapes', settle, on(BIG))
})
