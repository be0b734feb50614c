import { act, fireEvent, render, screen } from '@testing-library/react'
import { useLayoutEffect, useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { DrawingLayer } from './DrawingLayer'
import type { DrawingTool } from './drawingGeometry'
import type { Drawing } from './sideFile'
import { HISTORY_LIMIT, SIDE_FILE_WRITE_DELAY_MS, useNoteAnnotations, type NoteAnnotations } from './useNoteAnnotations'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

// The layer over a rendered note 1000 px wide, wired to the side file of "a.md" as the preview does.
const WIDTH = 1000
let store: NoteAnnotations
let sideFile: string | null

function Layer({ tool, zoom = 1 }: { tool: DrawingTool | null; zoom?: number }) {
  const notes = useNoteAnnotations('a.md')
  useLayoutEffect(() => {
    store = notes
  })
  const [selected, setSelected] = useState<string | null>(null)
  return (
    <DrawingLayer
      drawings={notes.drawings}
      setDrawings={notes.setDrawings}
      begin={notes.begin}
      tool={tool}
      color="#e0552b"
      width={3}
      selected={selected}
      setSelected={setSelected}
      size={{ width: WIDTH, height: 800 }}
      zoom={zoom}
      disabled={!notes.hydrated}
    />
  )
}

beforeEach(() => {
  vi.useFakeTimers()
  bridge.reset()
  sideFile = null
  bridge.on('un_sidecar_read', () => sideFile)
  bridge.on('un_sidecar_write', ({ json }) => ((sideFile = json as string), null))
})
afterEach(() => vi.useRealTimers())

const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms))

async function mount(tool: DrawingTool | null, zoom = 1) {
  const view = render(<Layer tool={tool} zoom={zoom} />)
  await settle()
  return view
}

const layer = () => screen.getByTestId('drawing-layer')
const at = (x: number, y: number) => ({ clientX: x, clientY: y, button: 0, pointerId: 1 })
function drag(points: [number, number][]) {
  const [first, ...rest] = points
  fireEvent.pointerDown(layer(), at(...first))
  for (const p of rest) fireEvent.pointerMove(layer(), at(...p))
  fireEvent.pointerUp(layer(), at(...points[points.length - 1]))
}
const saved = (): Drawing[] => JSON.parse(sideFile ?? '{"drawings":[]}').drawings
const stroke = (id: string, y: number): Drawing => ({
  id,
  kind: 'pen',
  color: '#e0552b',
  createdAt: 1,
  width: 3,
  points: [
    { x: 0.1, y },
    { x: 0.3, y },
  ],
})

describe('pen strokes', () => {
  it.each([
    [1, [0.1, 0.105, 0.11], [50, 50, 54]],
    [2, [0.05, 0.0525, 0.055], [25, 25, 27]],
  ])('at zoom %d a stroke keeps points 2 px apart, placed as fractions and unzoomed pixels', async (zoom, xs, ys) => {
    await mount('pen', zoom)
    drag([
      [100, 50],
      [101, 50], // under 2 px from the last point
      [105, 50],
      [110, 54],
    ])
    const [d] = store.drawings
    expect(d).toMatchObject({ kind: 'pen', width: 3, color: '#e0552b' })
    expect(d.points!.map((p) => p.x)).toEqual(xs.map((x) => expect.closeTo(x, 6)))
    expect(d.points!.map((p) => p.y)).toEqual(ys)
  })

  it('a press without a move leaves no stroke and no undo step', async () => {
    await mount('pen')
    drag([[100, 50]])
    expect(store.drawings).toEqual([])
    expect(store.canUndo).toBe(false)
  })

  it('writes a long stroke to the side file once, 450 ms after it ends', async () => {
    await mount('pen')
    drag(Array.from({ length: 40 }, (_, i) => [100 + 5 * i, 50] as [number, number]))
    await settle(SIDE_FILE_WRITE_DELAY_MS - 1)
    expect(bridge.calls('un_sidecar_write')).toHaveLength(0)
    await settle(1)
    expect(bridge.calls('un_sidecar_write')).toHaveLength(1)
    expect(saved()).toHaveLength(1)
    expect(saved()[0].points).toHaveLength(40)
  })

  it(`after ${HISTORY_LIMIT + 1} strokes, ${HISTORY_LIMIT} can be undone and the first stays`, async () => {
    await mount('pen')
    for (let i = 0; i <= HISTORY_LIMIT; i++)
      drag([
        [100, 10 * i],
        [200, 10 * i],
      ])
    expect(store.drawings).toHaveLength(HISTORY_LIMIT + 1)
    for (let i = 0; i < HISTORY_LIMIT; i++) act(() => store.undo())
    expect(store.canUndo).toBe(false)
    expect(store.drawings).toHaveLength(1)
    expect(store.drawings[0].points![0].y).toBe(0)
  })
})

describe('shapes', () => {
  it.each([
    ['rect', 100, 100, 104, 100, true],
    ['line', 100, 100, 103, 103, false],
    ['line', 100, 100, 100, 104, true],
    ['ellipse', 100, 100, 102, 101, false],
    ['arrow', 100, 100, 300, 200, true],
  ] as const)('a %s from (%i, %i) to (%i, %i) is kept: %s', async (tool, x1, y1, x2, y2, kept) => {
    await mount(tool)
    drag([
      [x1, y1],
      [x2, y2],
    ])
    if (!kept) return expect(store.drawings).toEqual([])
    expect(store.drawings).toEqual([
      expect.objectContaining({ kind: tool, x: x1 / WIDTH, y: y1, x2: x2 / WIDTH, y2: y2, width: 3 }),
    ])
  })
})

describe('eraser', () => {
  it('removes what the press and the moves touch, and one undo brings it all back', async () => {
    sideFile = JSON.stringify({
      version: 1,
      annotations: [],
      drawings: [stroke('a', 100), stroke('b', 105), stroke('c', 110), stroke('far', 400)],
    })
    await mount('eraser')
    fireEvent.pointerDown(layer(), at(200, 105))
    expect(store.drawings.map((d) => d.id)).toEqual(['far'])
    fireEvent.pointerMove(layer(), at(200, 411))
    fireEvent.pointerUp(layer(), at(200, 411))
    expect(store.drawings).toEqual([])
    act(() => store.undo())
    expect(store.drawings.map((d) => d.id)).toEqual(['a', 'b', 'c', 'far'])
  })
})

describe('text boxes and sticky notes', () => {
  const field = () => screen.getByRole('textbox') as HTMLTextAreaElement
  async function type(text: string, key: string) {
    fireEvent.change(field(), { target: { value: text } })
    fireEvent.keyDown(field(), { key })
    await settle()
  }

  it.each([
    ['text', 'Plan', 'Enter', [{ kind: 'text', text: 'Plan', w: 0.24, h: 40 }]],
    ['text', '  ', 'Enter', []],
    ['text', '', 'Escape', []],
    ['sticky', 'Remember', 'Escape', [{ kind: 'sticky', text: 'Remember', w: 0.18, h: 110 }]],
    ['sticky', '', 'Escape', []],
  ] as const)('a %s box ended with %j and %s keeps %j', async (tool, text, key, kept) => {
    await mount(tool)
    fireEvent.pointerDown(layer(), at(500, 80))
    expect(field().placeholder).toBe(tool === 'sticky' ? 'Sticky note…' : 'Text…')
    await type(text, key)
    expect(screen.queryByRole('textbox')).toBeNull()
    expect(store.drawings).toEqual(kept.map((k) => expect.objectContaining({ ...k, x: 0.5, y: 80 })))
  })

  it('Enter starts a new line in a sticky note instead of ending it', async () => {
    await mount('sticky')
    fireEvent.pointerDown(layer(), at(500, 80))
    await type('one', 'Enter')
    expect(field()).toBeInTheDocument()
  })

  it('opening a second box stores the first one’s text, and leaving the tool ends the second', async () => {
    const view = await mount('text')
    fireEvent.pointerDown(layer(), at(100, 80))
    fireEvent.change(field(), { target: { value: 'first' } })
    fireEvent.pointerDown(layer(), at(500, 300))
    await settle()
    fireEvent.change(field(), { target: { value: '' } })
    view.rerender(<Layer tool={null} />)
    await settle()
    expect(screen.queryByRole('textbox')).toBeNull()
    expect(store.drawings).toEqual([expect.objectContaining({ text: 'first', x: 0.1, y: 80 })])
  })
})

describe('read mode', () => {
  it('a press on a drawing selects and drags it; undo puts it back', async () => {
    sideFile = JSON.stringify({
      drawings: [{ id: 'r', kind: 'rect', color: '#3b82f6', createdAt: 1, x: 0.1, y: 100, x2: 0.2, y2: 150 }],
    })
    await mount(null)
    const shape = document.querySelector('[data-drawing-id="r"]')!
    fireEvent.pointerDown(shape, at(150, 120))
    fireEvent.pointerMove(window, at(250, 140))
    fireEvent.pointerUp(window, at(250, 140))
    expect(store.drawings[0]).toMatchObject({ x: expect.closeTo(0.2, 6), y: 120, x2: expect.closeTo(0.3, 6), y2: 170 })
    act(() => store.undo())
    expect(store.drawings[0]).toMatchObject({ x: 0.1, y: 100, x2: 0.2, y2: 150 })
  })

  it('resizing a text box stops at 5 % of the width and 28 px', async () => {
    sideFile = JSON.stringify({
      drawings: [{ id: 't', kind: 'text', color: '#e0552b', createdAt: 1, x: 0.5, y: 100, w: 0.24, h: 40, text: 'x' }],
    })
    await mount(null)
    fireEvent.pointerDown(document.querySelector('div[data-drawing-id="t"]')!, at(510, 110))
    fireEvent.pointerUp(window, at(510, 110))
    await settle()
    const handle = document.querySelector('[style*="nwse-resize"]')!
    fireEvent.pointerDown(handle, at(740, 140))
    fireEvent.pointerMove(window, at(501, 101))
    fireEvent.pointerUp(window, at(501, 101))
    expect(store.drawings[0]).toMatchObject({ x: 0.5, y: 100, w: 0.05, h: 28 })
  })
})
