// The pages' keyboard shortcuts, in one registry. A component names its shortcuts as records (the
// chord, what it does, when it applies) and `useShortcuts` keeps them registered while it is mounted;
// one window listener per phase serves them all, so a toolbar and the keyboard can read the same
// record and no component adds or removes listeners of its own.
//
// Contract
// - Chords are written "Mod-Enter", "Shift-Mod-z", "Alt-ArrowLeft", "Escape", "F11", "Delete": the
//   modifiers Shift, Alt, Ctrl, Meta and Mod (Ctrl or Meta, as the hand-made handlers took it)
//   joined by "-" before the key, compared exactly: "Mod-Enter" does not fire for Shift-Mod-Enter,
//   unless the shortcut says `anyModifiers` (then only the chord's own modifiers must be held).
//   The key is `KeyboardEvent.key`, a single letter compared without regard to case; a single
//   character that is not a letter ("?", "+") ignores Shift, which typing it may need.
// - A shortcut fires inside text fields and editors only when it says `typing: true`.
// - `run` answering false means "not mine": nothing is prevented and the next shortcut is tried.
//   Otherwise the event's default is prevented (unless `preventDefault: false`) and, when `stop` says
//   so, the event stops there (`'propagation'`) or no other listener hears it (`'immediate'`).
// - Within one `useShortcuts` call the first matching shortcut runs. Calls are heard in the order
//   they registered (a component's effects before its parent's), each call at most once per event.
// - "capture" shortcuts run before the focused element's own handlers (an editor's Mod-Enter);
//   "bubble" ones after them, so a field that handled a key has already had it.
// - The records may be rebuilt on every render: the latest ones are used, nothing re-registers.

import { useEffect, useLayoutEffect, useRef } from 'react'
import { isTypingTarget } from '@/core/typingTarget'

export interface Shortcut {
  /** One chord or several for the same action. */
  keys: string | readonly string[]
  run: (event: KeyboardEvent) => boolean | void
  /** Applies only while this answers true. */
  when?: (event: KeyboardEvent) => boolean
  /** Also inside text fields and editors. */
  typing?: boolean
  /** Also while modifiers the chord does not name are held (Shift-Escape closing like Escape). */
  anyModifiers?: boolean
  preventDefault?: boolean
  stop?: 'propagation' | 'immediate'
}

export type ShortcutPhase = 'capture' | 'bubble'

export interface ShortcutOptions {
  phase?: ShortcutPhase
  /** False while the shortcuts should not apply (a closed panel); they stay registered in order. */
  enabled?: boolean
}

interface Chord {
  key: string
  shift: boolean | null
  alt: boolean
  ctrl: boolean
  meta: boolean
  mod: boolean
}

const MODIFIERS = new Set(['shift', 'alt', 'ctrl', 'meta', 'mod'])

/** Reads a chord such as "Shift-Mod-z"; throws on an unknown modifier, which is a programming error. */
export function parseChord(text: string): Chord {
  // "Mod--" is Mod with the "-" key
  const parts = text.endsWith('--') ? [...text.slice(0, -2).split('-'), '-'] : text.split('-')
  const key = parts.pop() ?? ''
  const chord: Chord = { key, shift: false, alt: false, ctrl: false, meta: false, mod: false }
  for (const part of parts) {
    const name = part.toLowerCase()
    if (!MODIFIERS.has(name)) throw new Error(`unknown modifier "${part}" in shortcut "${text}"`)
    chord[name as 'shift' | 'alt' | 'ctrl' | 'meta' | 'mod'] = true
  }
  if (key === '') throw new Error(`shortcut "${text}" names no key`)
  // a typed symbol may need Shift on some layouts, so Shift is not compared for it
  if (key.length === 1 && key.toLowerCase() === key.toUpperCase() && !chord.shift) chord.shift = null
  return chord
}

function matches(chord: Chord, event: KeyboardEvent, anyModifiers: boolean): boolean {
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key
  const want = chord.key.length === 1 ? chord.key.toLowerCase() : chord.key
  if (key !== want) return false
  if (anyModifiers) {
    // the chord's own modifiers must be held; others may be too
    return (
      (!chord.shift || event.shiftKey) &&
      (!chord.alt || event.altKey) &&
      (!chord.ctrl || event.ctrlKey) &&
      (!chord.meta || event.metaKey) &&
      (!chord.mod || event.ctrlKey || event.metaKey)
    )
  }
  if (chord.shift !== null && chord.shift !== event.shiftKey) return false
  if (chord.alt !== event.altKey) return false
  // Mod is either key, as the platform's shortcuts take it; Ctrl and Meta named outright are exact
  if (chord.mod) return event.ctrlKey || event.metaKey
  return chord.ctrl === event.ctrlKey && chord.meta === event.metaKey
}

interface Entry {
  shortcuts: { current: readonly Shortcut[] }
  enabled: { current: boolean }
}

const chords = new Map<string, Chord>()
function chordOf(text: string): Chord {
  let chord = chords.get(text)
  if (!chord) {
    chord = parseChord(text)
    chords.set(text, chord)
  }
  return chord
}

function typing(event: KeyboardEvent): boolean {
  return isTypingTarget(event.target) || isTypingTarget(document.activeElement)
}

/** What running a list did with an event: nothing, handled it, or handled it and ended its road. */
export type Dispatched = 'none' | 'handled' | 'stopped'

/** Runs the first shortcut of `list` that the event matches. */
export function dispatchShortcut(list: readonly Shortcut[], event: KeyboardEvent): Dispatched {
  for (const shortcut of list) {
    const keys = typeof shortcut.keys === 'string' ? [shortcut.keys] : shortcut.keys
    if (!keys.some((k) => matches(chordOf(k), event, shortcut.anyModifiers === true))) continue
    if (!shortcut.typing && typing(event)) continue
    if (shortcut.when && !shortcut.when(event)) continue
    if (shortcut.run(event) === false) continue
    if (shortcut.preventDefault !== false) event.preventDefault()
    if (shortcut.stop === 'immediate') {
      event.stopImmediatePropagation()
      return 'stopped'
    }
    if (shortcut.stop === 'propagation') event.stopPropagation()
    return 'handled'
  }
  return 'none'
}

const registry: Record<ShortcutPhase, Entry[]> = { capture: [], bubble: [] }
const listeners: Record<ShortcutPhase, ((event: KeyboardEvent) => void) | null> = { capture: null, bubble: null }

function listen(phase: ShortcutPhase) {
  const listener = (event: KeyboardEvent) => {
    // a copy: a shortcut may unmount its own component, or mount another, while the event is handled
    for (const entry of [...registry[phase]]) {
      if (!registry[phase].includes(entry) || !entry.enabled.current) continue
      if (dispatchShortcut(entry.shortcuts.current, event) === 'stopped') break
    }
  }
  listeners[phase] = listener
  window.addEventListener('keydown', listener, phase === 'capture')
}

function register(phase: ShortcutPhase, entry: Entry): () => void {
  registry[phase].push(entry)
  if (!listeners[phase]) listen(phase)
  return () => {
    const list = registry[phase]
    const at = list.indexOf(entry)
    if (at >= 0) list.splice(at, 1)
    if (list.length === 0 && listeners[phase]) {
      window.removeEventListener('keydown', listeners[phase], phase === 'capture')
      listeners[phase] = null
    }
  }
}

/** Keeps `shortcuts` registered while the calling component is mounted. */
export function useShortcuts(shortcuts: readonly Shortcut[], options: ShortcutOptions = {}): void {
  const { phase = 'bubble', enabled = true } = options
  const latest = useRef(shortcuts)
  const on = useRef(enabled)
  useLayoutEffect(() => {
    latest.current = shortcuts
    on.current = enabled
  })
  useEffect(() => register(phase, { shortcuts: latest, enabled: on }), [phase])
}
