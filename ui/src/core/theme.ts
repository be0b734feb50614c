// Shared class strings and inline styles of cards, buttons, inputs and the page container.
import type { CSSProperties } from 'react'

export const cardClass = 'rounded-2xl border p-5'
export const cardStyle: CSSProperties = { background: 'var(--surface)', borderColor: 'var(--line)' }
export const primaryButtonClass = 'rounded-lg px-4 py-2 text-sm font-semibold text-white disabled:opacity-50'
export const primaryButtonStyle: CSSProperties = { background: 'var(--blue-fill)' }
export const secondaryButtonClass = 'rounded-lg border px-4 py-2 text-sm font-medium disabled:opacity-50'
export const secondaryButtonStyle: CSSProperties = {
  background: 'var(--surface)',
  borderColor: 'var(--line)',
  color: 'var(--ink)',
}
export const inputClass = 'rounded-lg border px-3 py-2 text-sm outline-none w-full'
export const inputStyle: CSSProperties = {
  background: 'var(--surface)',
  borderColor: 'var(--line)',
  color: 'var(--ink)',
}
export const pageContainerClass = 'max-w-6xl mx-auto px-6 py-8'
