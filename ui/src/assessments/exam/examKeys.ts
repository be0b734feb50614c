// The exam's overlays (the gate, the confirmations) own Escape and Enter outright: a key held with
// any modifier is still theirs, so nothing behind them hears it. The shortcut registry compares
// modifiers exactly, so such a key is named once per combination of modifiers.

const MODIFIER_SETS = (() => {
  const sets: string[][] = [[]]
  for (const modifier of ['Shift', 'Alt', 'Ctrl', 'Meta']) {
    for (const set of [...sets]) sets.push([...set, modifier])
  }
  return sets
})()

/** `key` under every combination of Shift, Alt, Ctrl and Meta, as chords for the registry. */
export function withAnyModifiers(key: string): string[] {
  return MODIFIER_SETS.map((set) => [...set, key].join('-'))
}
