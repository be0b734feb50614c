import { act, fireEvent, render, screen } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { parseCanvas, type CanvasDocument } from './canvasDocument'
import { CanvasSlot } from './CanvasSlot'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

let stored: string[]

function Host({ initial }: { initial: string }) {
  const [text, setText] = useState(initial)
  return (
    <CanvasSlot
      path="board.canvas"
      text={text}
      onChange={(t) => {
        stored.push(t)
        setText(t)
      }}
    />
  )
}

const last = (): CanvasDocument => parseCanvas(stored[stored.length - 1])
const settle = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms))
const surface = () => screen.getByTestId('canvas-surface')
const press = (x: number, y: number, init: Record<string, unknown> = {}) =>
  fireEvent.pointerDown(surface(), { clientX: x, clientY: y, button: 0, pointerId: 1, ...init })
const moveTo = (x: number, y: number) => fireEvent.pointerMove(surface(), { clientX: x, clientY: y, pointerId: 1 })
const release = () => fireEvent.pointerUp(surface(), { pointerId: 1 })
const key = (k: string, init: Record<string, unknown> = {}) => fireEvent.keyDown(window, { key: k, ...init })
const button = (name: string) => screen.getByRole('button', { name })

beforeEach(() => {
  vi.useFakeTimers()
  stored = []
  bridge.reset()
})
afterEach(() => vi.useRealTimers())

describe('the canvas slot', () => {
  it.each([['garbage'], ['[1, 2]'], ['{"elements": [']])(
    'shows %j as unreadable, with no editor, and never changes it',
    async (text) => {
      render(<Host initial={text} />)
      expect(screen.getByRole('alert').textContent).toMatch(
        /^This canvas could not be read \(.+\); the file has not been changed\.$/,
      )
      expect(screen.queryByTestId('notes-canvas')).toBeNull()
      await settle(5000)
      expect(stored).toEqual([])
    },
  )

  it('writes an old "box" back as a shape at the next change', async () => {
    render(<Host initial={'{"elements": [{"id": "b", "kind": "box", "x": 0, "y": 0, "w": 50, "h": 50}]}'} />)
    fireEvent.click(button('Select (V)'))
    press(10, 10)
    key('d', { ctrlKey: true })
    expect(last().elements.map((e) => [e.kind, e.shapeKind])).toEqual([
      ['shape', 'rect'],
      ['shape', 'rect'],
    ])
  })
})

describe('the canvas editor', () => {
  it('writes the view back 600 ms after it settles, without a history step', async () => {
    render(<Host initial="" />)
    fireEvent.click(button('Zoom in'))
    fireEvent.click(button('Zoom in'))
    await settle(599)
    expect(stored).toEqual([])
    await settle(1)
    expect(stored).toHaveLength(1)
    expect(last().view.scale).toBeCloseTo(1.44)
    expect(screen.getByTestId('canvas-zoom').textContent).toBe('144%')
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true)
  })

  it.each([
    ['Escape drops it', ['Escape'], 0],
    ['Enter after one click keeps nothing', ['Enter'], 0],
  ])('polyline: %s', async (_, keys, clicks) => {
    render(<Host initial="" />)
    fireEvent.click(button('Polyline (click each point, Enter/Esc to finish)'))
    press(10, 10)
    release()
    if (keys[0] === 'Escape') {
      press(80, 40)
      release()
    }
    for (const k of keys) key(k)
    expect(screen.queryByTestId('canvas-polyline')).toBeNull()
    expect(stored).toHaveLength(clicks)
  })

  it('polyline: each click adds a point and Enter stores the line', async () => {
    render(<Host initial="" />)
    fireEvent.click(button('Polyline (click each point, Enter/Esc to finish)'))
    expect(screen.getByText('Click to add points — Enter to finish, Esc to cancel.')).toBeTruthy()
    for (const [x, y] of [
      [0, 0],
      [50, 0],
      [50, 40],
    ]) {
      press(x, y)
      release()
    }
    key('Enter')
    expect(last().elements).toMatchObject([
      {
        kind: 'line',
        width: 2.5,
        arrow: 'none',
        points: [
          { x: 0, y: 0 },
          { x: 50, y: 0 },
          { x: 50, y: 40 },
        ],
      },
    ])
  })

  it('draws a rectangle and a stroke, and undoes them one at a time', async () => {
    render(<Host initial="" />)
    fireEvent.click(button('Pen'))
    press(0, 0)
    moveTo(10, 0)
    moveTo(11, 0) // under 2 units from the last point: not added
    moveTo(20, 5)
    release()
    fireEvent.click(button('Shapes'))
    fireEvent.click(button('Rectangle'))
    press(100, 100)
    moveTo(40, 60)
    release()
    const [stroke, rect] = last().elements
    expect(stroke).toMatchObject({ kind: 'stroke', toolStyle: 'pen', width: 3, opacity: 1 })
    expect(stroke.points).toHaveLength(3)
    expect(rect).toMatchObject({ kind: 'shape', shapeKind: 'rect', x: 40, y: 60, w: 60, h: 40, fillOpacity: 0.15 })
    key('z', { ctrlKey: true })
    expect(last().elements.map((e) => e.kind)).toEqual(['stroke'])
    key('z', { ctrlKey: true, shiftKey: true })
    expect(last().elements.map((e) => e.kind)).toEqual(['stroke', 'shape'])
  })

  it('inserts a template at the view centre as one step', async () => {
    render(<Host initial="" />)
    fireEvent.click(button('Insert a starter template'))
    fireEvent.click(screen.getByRole('menuitem', { name: 'Flowchart' }))
    const doc = last()
    expect(doc.elements).toHaveLength(6)
    expect(doc.connectors.map((c) => c.routing)).toEqual(Array(6).fill('elbow'))
    key('z', { ctrlKey: true })
    expect(last()).toMatchObject({ elements: [], connectors: [] })
  })

  it('a sticky note: editor and style bar at once; styles merge; an empty one is removed with its connectors', async () => {
    render(<Host initial="" />)
    fireEvent.click(button('Sticky note (S)'))
    press(100, 200)
    expect(last().elements).toMatchObject([{ kind: 'sticky', w: 220, h: 150, text: '', color: '#e0552b' }])
    const field = screen.getByLabelText('Canvas text')
    expect(screen.getByTestId('canvas-style-bar').style.top).toBe('156px')
    fireEvent.change(field, { target: { value: 'Plan' } })
    fireEvent.click(button('Bold'))
    fireEvent.click(button('Bullet list'))
    expect(last().elements[0]).toMatchObject({ text: 'Plan', textStyle: { bold: true, list: 'bullet', fontSize: 16 } })
    fireEvent.blur(field)
    expect(screen.getByText((_, el) => el?.tagName === 'SPAN' && el.textContent === '•  Plan')).toBeTruthy()

    // connect it to a shape, then clear its text
    fireEvent.click(button('Shapes'))
    fireEvent.click(button('Diamond'))
    press(400, 200)
    moveTo(480, 260)
    release()
    fireEvent.click(button('Connect two shapes (C)'))
    press(150, 250)
    expect(screen.getByText('Click a second shape to connect. Esc to cancel.')).toBeTruthy()
    press(440, 230)
    expect(last().connectors).toHaveLength(1)
    fireEvent.click(button('Select (V)'))
    fireEvent.doubleClick(surface(), { clientX: 150, clientY: 250 })
    fireEvent.change(screen.getByLabelText('Canvas text'), { target: { value: '' } })
    key('Escape')
    fireEvent.keyDown(screen.getByLabelText('Canvas text'), { key: 'Escape' })
    expect(last().elements.map((e) => e.kind)).toEqual(['shape'])
    expect(last().connectors).toEqual([])
  })

  it('pasted image files are saved as assets and placed at the view centre', async () => {
    bridge.on('un_save_asset', ({ name }) => `usernote://assets/1700000000000-${name as string}`)
    render(<Host initial="" />)
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' })
    const paste = new Event('paste', { bubbles: true }) as ClipboardEvent
    Object.defineProperty(paste, 'clipboardData', { value: { files: [file] } })
    window.dispatchEvent(paste)
    // the test page cannot load the image: it is placed at 320 × 220
    await settle(6000)
    expect(bridge.calls('un_save_asset')).toEqual([{ name: 'shot.png', bytes: [137, 80, 78, 71] }])
    expect(last().elements).toMatchObject([
      { kind: 'image', src: 'usernote://assets/1700000000000-shot.png', w: 320, h: 220, rotation: 0, crop: null },
    ])
    expect(surface().querySelector('image')?.getAttribute('href')).toBe(
      'usernote://localhost/assets/1700000000000-shot.png',
    )
  })

  it('hidden elements are not drawn and cannot be picked', async () => {
    render(
      <Host
        initial={JSON.stringify({
          elements: [
            {
              id: 'l',
              kind: 'line',
              points: [
                { x: 0, y: 0 },
                { x: 100, y: 0 },
              ],
              color: '#3b82f6',
              width: 2.5,
              hidden: true,
            },
            { id: 's', kind: 'shape', shapeKind: 'rect', x: 0, y: 50, w: 10, h: 10 },
          ],
        })}
      />,
    )
    expect(surface().querySelector('[data-element="l"]')).toBeNull()
    press(50, 1)
    expect(screen.queryByRole('button', { name: 'Hide' })).toBeNull()
  })
})

describe('the canvas editor and its keys', () => {
  const twoShapes = JSON.stringify({
    elements: [
      { id: 'a', kind: 'shape', shapeKind: 'rect', x: 0, y: 0, w: 50, h: 50 },
      { id: 'b', kind: 'shape', shapeKind: 'rect', x: 100, y: 0, w: 50, h: 50 },
    ],
  })
  const pressed = (name: string): string | null => button(name).getAttribute('aria-pressed')
  const sent = (target: EventTarget, init: KeyboardEventInit) => {
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
    act(() => void target.dispatchEvent(e))
    return e.defaultPrevented
  }

  it.each([
    [
      'Shift with a tool letter still picks the tool',
      { key: 'S', shiftKey: true },
      false,
      () => pressed('Sticky note (S)') === 'true',
    ],
    [
      'Ctrl+Backspace deletes the selection',
      { key: 'Backspace', ctrlKey: true },
      false,
      () => last().elements.length === 1,
    ],
    [
      'Ctrl+D duplicates and keeps the browser out',
      { key: 'd', ctrlKey: true },
      true,
      () => last().elements.length === 3,
    ],
    // the page's paste event must still come, for an image on the clipboard
    ['Ctrl+V is left to the browser', { key: 'v', ctrlKey: true }, false, () => true],
    ['Ctrl+Alt+Z undoes', { key: 'z', ctrlKey: true, altKey: true }, true, () => true],
  ] as [string, KeyboardEventInit, boolean, () => boolean][])('%s', (_, init, prevented, effect) => {
    render(<Host initial={twoShapes} />)
    press(10, 10)
    release()
    expect(sent(window, init)).toBe(prevented)
    expect(effect()).toBe(true)
  })

  it('keys typed into the text being edited stay there', () => {
    render(<Host initial={twoShapes} />)
    fireEvent.click(button('Sticky note (S)'))
    press(300, 300)
    const field = screen.getByLabelText('Canvas text')
    for (const key of ['v', 'Delete', 'Backspace', ' ']) expect(sent(field, { key })).toBe(false)
    expect(pressed('Sticky note (S)')).toBe('true')
    expect(last().elements).toHaveLength(3)
    expect(surface().style.cursor).not.toBe('grab')
  })

  it('undo stops at the board: the focused control does not hear it', () => {
    render(<Host initial={twoShapes} />)
    const heard = vi.fn()
    const pen = button('Pen')
    pen.addEventListener('keydown', heard)
    expect(sent(pen, { key: 'z', ctrlKey: true })).toBe(true)
    expect(heard).not.toHaveBeenCalled()
  })

  it('Space held pans a press, and its release ends that', () => {
    render(<Host initial={twoShapes} />)
    expect(sent(window, { key: ' ' })).toBe(true)
    expect(surface().style.cursor).toBe('grab')
    press(300, 300)
    moveTo(340, 320)
    release()
    fireEvent.keyUp(window, { key: ' ' })
    expect(surface().style.cursor).toBe('default')
    expect(screen.getByTestId('canvas-svg').querySelector('g')!.getAttribute('transform')).toBe(
      'translate(40 20) scale(1)',
    )
  })

  // The press that ends an edit used to build on the board as drawn before that edit was stored,
  // and so wrote the text away again.
  it.each([
    ['placing another note', 'Sticky note (S)'],
    ['moving the note', 'Select (V)'],
  ])('a press that ends a text edit keeps the text: %s', (_, tool) => {
    render(<Host initial="" />)
    fireEvent.click(button('Sticky note (S)'))
    press(100, 100)
    release()
    fireEvent.change(screen.getByLabelText('Canvas text'), { target: { value: 'Plan' } })
    fireEvent.click(button(tool))
    press(150, 150)
    moveTo(190, 190)
    release()
    expect(last().elements[0].text).toBe('Plan')
  })
})

describe('a big board', () => {
  const shapes = (n: number) =>
    JSON.stringify({
      elements: Array.from({ length: n }, (_, i) => ({ id: `s${i}`, kind: 'shape', x: i * 1000, y: 0, w: 100, h: 60 })),
    })
  const drawn = () => [...document.querySelectorAll('[data-element]')].map((e) => e.getAttribute('data-element'))
  let rect: ReturnType<typeof vi.spyOn>
  beforeEach(() => {
    rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 800, 600))
  })
  afterEach(() => rect.mockRestore())

  it('draws only the shapes near the view, and those a pan brings near', async () => {
    render(<Host initial={shapes(10)} />)
    expect(drawn()).toEqual(['s0', 's1'])
    fireEvent.wheel(surface(), { deltaX: 5000, deltaY: 0 })
    expect(drawn()).toEqual(['s5', 's6'])
  })

  it('draws the shapes a zoom out brings into view, and stops drawing them when zoomed back in', async () => {
    render(<Host initial={shapes(10)} />)
    const notches = (n: number, deltaY: number) => {
      for (let i = 0; i < n; i++) fireEvent.wheel(surface(), { deltaY, ctrlKey: true, clientX: 0, clientY: 0 })
    }
    notches(10, 100)
    // at 32 % the surface shows 0 to 2480 in x: s2 came into view, s4 and beyond are far from it
    expect(screen.getByTestId('canvas-zoom').textContent).toBe('32%')
    expect(drawn()).toEqual(expect.arrayContaining(['s0', 's1', 's2']))
    expect(drawn().filter((id) => Number(id!.slice(1)) >= 4)).toEqual([])
    notches(10, -100)
    expect(screen.getByTestId('canvas-zoom').textContent).toBe('100%')
    expect(drawn()).toEqual(['s0', 's1'])
  })

  it('redraws an element already drawn when it is selected and when the selection is cleared', async () => {
    render(
      <Host
        initial={JSON.stringify({
          elements: [
            {
              id: 'l',
              kind: 'line',
              points: [
                { x: 0, y: 100 },
                { x: 300, y: 100 },
              ],
              color: '#3b82f6',
            },
          ],
        })}
      />,
    )
    const halo = () => document.querySelectorAll('[data-element="l"] path').length
    expect(halo()).toBe(1)
    fireEvent.click(button('Select (V)'))
    press(150, 100)
    release()
    expect(halo()).toBe(2)
    key('Escape')
    expect(halo()).toBe(1)
  })

  it('draws a connector to a shape far out of view, up to that shape', async () => {
    render(
      <Host
        initial={JSON.stringify({
          elements: [
            { id: 'a', kind: 'shape', x: 0, y: 0, w: 100, h: 60 },
            { id: 'b', kind: 'shape', x: 9000, y: 0, w: 100, h: 60 },
          ],
          connectors: [{ id: 'k', from: 'a', to: 'b', color: '#3b82f6' }],
        })}
      />,
    )
    expect(drawn()).toEqual(['a'])
    const d = document.querySelector('[data-connector="k"] path')?.getAttribute('d') ?? ''
    expect(d).toBe('M100,30 L9000,30')
  })

  // A template goes in with its top-left corner at the view's centre, so on the board of a small
  // window (727 × 611 in a 1024 × 700 window with the rail folded) part of it lies past the drawn
  // window; while it is the selection it is drawn whole, with its connectors.
  it.each([
    ['Mind map', 5, 4],
    ['Flowchart', 6, 6],
    ['Roadmap', 5, 0],
    ['System design', 6, 6],
    ['Timeline', 6, 0],
    ['Kanban board', 6, 0],
    ['Network diagram', 5, 4],
  ])('draws the inserted %s whole on a small board', async (label, shapes, links) => {
    rect.mockReturnValue(new DOMRect(281, 73, 727, 611))
    render(<Host initial="" />)
    fireEvent.click(button('Insert a starter template'))
    fireEvent.click(screen.getByRole('menuitem', { name: label }))
    expect(drawn()).toHaveLength(shapes)
    expect(document.querySelectorAll('[data-connector] path')).toHaveLength(links)
  })

  it('draws the shape of an inserted template left past the window once a pan brings it near', async () => {
    rect.mockReturnValue(new DOMRect(281, 73, 727, 611))
    render(<Host initial="" />)
    fireEvent.click(button('Insert a starter template'))
    fireEvent.click(screen.getByRole('menuitem', { name: 'Flowchart' }))
    const end = last().elements.find((e) => e.text === 'End')!.id
    key('Escape')
    // "End" starts 500 below the centre, past the bottom of the window
    expect(drawn()).not.toContain(end)
    fireEvent.wheel(surface(), { deltaX: 0, deltaY: 300 })
    expect(drawn()).toContain(end)
  })

  it.each([
    ['after a pan, the view it wrote', () => fireEvent.wheel(surface(), { deltaX: 50, deltaY: 0 })],
    ['after an edit, the board it wrote', () => key('d', { ctrlKey: true })],
  ])('does not read back %s', async (_, change) => {
    render(<Host initial={shapes(3)} />)
    fireEvent.click(button('Select (V)'))
    press(10, 10)
    release()
    const parse = vi.spyOn(JSON, 'parse')
    change()
    await settle(600)
    expect(stored).toHaveLength(1)
    expect(parse.mock.calls.filter(([t]) => t === stored[0])).toEqual([])
    parse.mockRestore()
    expect(last().elements.length).toBeGreaterThanOrEqual(3)
  })
})
