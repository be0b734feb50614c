import { fireEvent, render } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import { parseChord, useShortcuts, type Shortcut, type ShortcutOptions } from '@/core/shortcuts'

function Keys({ shortcuts, options }: { shortcuts: Shortcut[]; options?: ShortcutOptions }) {
  useShortcuts(shortcuts, options)
  return null
}

type Press = { key: string; ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean; altKey?: boolean }

function press(init: Press, target: Window | Element = window): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true })
  fireEvent(target, event)
  return event
}

describe('chords', () => {
  it.each<[string, Press, boolean]>([
    ['Mod-Enter', { key: 'Enter', ctrlKey: true }, true],
    ['Mod-Enter', { key: 'Enter', metaKey: true }, true],
    ['Mod-Enter', { key: 'Enter' }, false],
    ['Mod-Enter', { key: 'Enter', ctrlKey: true, shiftKey: true }, false],
    ['Mod-Enter', { key: 'Enter', ctrlKey: true, altKey: true }, false],
    ['Shift-Mod-Enter', { key: 'Enter', ctrlKey: true, shiftKey: true }, true],
    ['Mod-z', { key: 'Z', ctrlKey: true }, true],
    ['Mod-z', { key: 'Z', ctrlKey: true, shiftKey: true }, false],
    ['Shift-Mod-z', { key: 'Z', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl-s', { key: 's', metaKey: true }, false],
    ['Escape', { key: 'Escape' }, true],
    ['Escape', { key: 'Escape', ctrlKey: true }, false],
    ['Alt-ArrowLeft', { key: 'ArrowLeft', altKey: true }, true],
    ['ArrowLeft', { key: 'ArrowLeft', altKey: true }, false],
    ['?', { key: '?', shiftKey: true }, true],
    ['Mod-+', { key: '+', ctrlKey: true, shiftKey: true }, true],
    ['Mod--', { key: '-', ctrlKey: true }, true],
    ['v', { key: 'v', ctrlKey: true }, false],
  ])('%s against %o: %s', (chord, init, fires) => {
    const run = vi.fn()
    const view = render(<Keys shortcuts={[{ keys: chord, run }]} />)
    const event = press(init)
    expect(run).toHaveBeenCalledTimes(fires ? 1 : 0)
    expect(event.defaultPrevented).toBe(fires)
    view.unmount()
  })

  it.each<[string, Press, boolean]>([
    ['Escape', { key: 'Escape', shiftKey: true, ctrlKey: true }, true],
    ['Alt-ArrowLeft', { key: 'ArrowLeft', altKey: true, ctrlKey: true }, true],
    ['Alt-ArrowLeft', { key: 'ArrowLeft', ctrlKey: true }, false],
    ['Mod-Enter', { key: 'Enter', metaKey: true, shiftKey: true }, true],
    ['Mod-Enter', { key: 'Enter', shiftKey: true }, false],
  ])('%s with any other modifiers, against %o: %s', (chord, init, fires) => {
    const run = vi.fn()
    const view = render(<Keys shortcuts={[{ keys: chord, run, anyModifiers: true }]} />)
    press(init)
    expect(run).toHaveBeenCalledTimes(fires ? 1 : 0)
    view.unmount()
  })

  it('refuses an unknown modifier or a missing key', () => {
    expect(() => parseChord('Hyper-x')).toThrow(/unknown modifier/)
    expect(() => parseChord('Mod-')).toThrow(/names no key/)
  })
})

describe('useShortcuts', () => {
  it('stays out of text fields unless the shortcut says it types', () => {
    const plain = vi.fn()
    const typing = vi.fn()
    const view = render(
      <>
        <input aria-label="field" />
        <Keys shortcuts={[{ keys: 'Escape', run: typing, typing: true }]} />
        <Keys shortcuts={[{ keys: 'Escape', run: plain }]} />
      </>,
    )
    const field = view.getByLabelText('field')
    field.focus()
    press({ key: 'Escape' }, field)
    expect(typing).toHaveBeenCalledTimes(1)
    expect(plain).not.toHaveBeenCalled()
    view.unmount()
  })

  it('tries the next shortcut when one answers false, and leaves the default alone', () => {
    const second = vi.fn()
    const view = render(
      <Keys
        shortcuts={[
          { keys: 'Enter', run: () => false },
          { keys: 'Enter', run: second, preventDefault: false },
        ]}
      />,
    )
    const event = press({ key: 'Enter' })
    expect(second).toHaveBeenCalledTimes(1)
    expect(event.defaultPrevented).toBe(false)
    view.unmount()
  })

  it('runs every registered call in order, until one stops the event', () => {
    const heard: string[] = []
    const view = render(
      <>
        <Keys shortcuts={[{ keys: 'Escape', run: () => void heard.push('first') }]} />
        <Keys shortcuts={[{ keys: 'Escape', run: () => void heard.push('stopper'), stop: 'immediate' }]} />
        <Keys shortcuts={[{ keys: 'Escape', run: () => void heard.push('never') }]} />
      </>,
    )
    press({ key: 'Escape' })
    expect(heard).toEqual(['first', 'stopper'])
    view.unmount()
  })

  it('runs capture shortcuts before a field handles the key, bubble ones after', () => {
    const heard: string[] = []
    const view = render(
      <>
        <button onKeyDown={() => heard.push('field')}>field</button>
        <Keys shortcuts={[{ keys: 'Mod-Enter', run: () => void heard.push('bubble') }]} />
        <Keys
          shortcuts={[{ keys: 'Mod-Enter', run: () => void heard.push('capture') }]}
          options={{ phase: 'capture' }}
        />
      </>,
    )
    press({ key: 'Enter', ctrlKey: true }, view.getByText('field'))
    expect(heard).toEqual(['capture', 'field', 'bubble'])
    view.unmount()
  })

  it('uses the latest records and honours enabled, without re-registering', () => {
    const add = vi.spyOn(window, 'addEventListener')
    const first = vi.fn()
    const second = vi.fn()
    const view = render(<Keys shortcuts={[{ keys: 'x', run: first }]} />)
    const added = add.mock.calls.filter(([type]) => type === 'keydown').length
    view.rerender(<Keys shortcuts={[{ keys: 'x', run: second }]} />)
    press({ key: 'x' })
    expect(first).not.toHaveBeenCalled()
    expect(second).toHaveBeenCalledTimes(1)
    view.rerender(<Keys shortcuts={[{ keys: 'x', run: second }]} options={{ enabled: false }} />)
    press({ key: 'x' })
    expect(second).toHaveBeenCalledTimes(1)
    expect(add.mock.calls.filter(([type]) => type === 'keydown').length).toBe(added)
    add.mockRestore()
    view.unmount()
  })

  it('leaves no listener behind once the last shortcut is gone', () => {
    const remove = vi.spyOn(window, 'removeEventListener')
    const run = vi.fn()
    const view = render(<Keys shortcuts={[{ keys: 'x', run }]} />)
    view.unmount()
    expect(remove.mock.calls.some(([type]) => type === 'keydown')).toBe(true)
    press({ key: 'x' })
    expect(run).not.toHaveBeenCalled()
    remove.mockRestore()
  })
})
