// Chords for shortcuts that take their key whatever else is held: the registry compares modifiers
// exactly, so "Escape with anything" is every chord of Escape over the modifiers that may be held.

type Modifier = 'Shift' | 'Alt' | 'Mod'

/** `chord` alone and with every combination of `optional` held as well. */
export function chordsWith(chord: string, optional: readonly Modifier[]): string[] {
  let chords = [chord]
  for (const modifier of optional) chords = [...chords, ...chords.map((c) => `${modifier}-${c}`)]
  return chords
}

/** Escape, with or without any modifier. */
export const ANY_ESCAPE = chordsWith('Escape', ['Shift', 'Alt', 'Mod'])
