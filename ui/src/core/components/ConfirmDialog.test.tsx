import { describe, expect, it, vi } from 'vitest'
import { fireEvent, render, screen } from '@testing-library/react'
import ConfirmDialog from './ConfirmDialog'

function setup(open = true, extra: Partial<Parameters<typeof ConfirmDialog>[0]> = {}) {
  const onConfirm = vi.fn()
  const onCancel = vi.fn()
  const view = render(
    <ConfirmDialog open={open} title="Delete note?" onConfirm={onConfirm} onCancel={onCancel} {...extra} />,
  )
  return { onConfirm, onCancel, ...view }
}

describe('ConfirmDialog', () => {
  it.each([
    ['Enter', 'onConfirm'],
    ['Escape', 'onCancel'],
  ] as const)('%s calls %s and stops the default action', (key, handler) => {
    const calls = setup()
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
    window.dispatchEvent(event)
    expect(calls[handler]).toHaveBeenCalledTimes(1)
    expect(calls[handler === 'onConfirm' ? 'onCancel' : 'onConfirm']).not.toHaveBeenCalled()
    expect(event.defaultPrevented).toBe(true)
  })

  it('Enter confirms even while the cancel button has the focus', () => {
    const { onConfirm, onCancel } = setup()
    const cancel = screen.getByRole('button', { name: 'Cancel' })
    cancel.focus()
    fireEvent.keyDown(cancel, { key: 'Enter' })
    expect(onConfirm).toHaveBeenCalledTimes(1)
    expect(onCancel).not.toHaveBeenCalled()
  })

  it('a closed dialog renders nothing and reacts to no key', () => {
    const { onConfirm, onCancel, container } = setup(false)
    expect(container).toBeEmptyDOMElement()
    fireEvent.keyDown(window, { key: 'Enter' })
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(onConfirm).not.toHaveBeenCalled()
    expect(onCancel).not.toHaveBeenCalled()
  })

  it('closing removes the key handler', () => {
    const onConfirm = vi.fn()
    const { rerender } = render(<ConfirmDialog open title="t" onConfirm={onConfirm} onCancel={() => undefined} />)
    rerender(<ConfirmDialog open={false} title="t" onConfirm={onConfirm} onCancel={() => undefined} />)
    fireEvent.keyDown(window, { key: 'Enter' })
    expect(onConfirm).not.toHaveBeenCalled()
  })

  it('the backdrop cancels, a click inside the panel does not, and confirm has the focus', () => {
    const { onCancel } = setup(true, { description: 'It cannot be undone.', confirmLabel: 'Delete', danger: true })
    const dialog = screen.getByRole('dialog', { name: 'Delete note?' })
    expect(dialog).toHaveAttribute('aria-modal', 'true')
    expect(screen.getByRole('button', { name: 'Delete' })).toHaveFocus()
    fireEvent.click(screen.getByText('It cannot be undone.'))
    expect(onCancel).not.toHaveBeenCalled()
    fireEvent.click(screen.getByTestId('confirm-backdrop'))
    expect(onCancel).toHaveBeenCalledTimes(1)
  })
})
