// Chords for shortcuts that take their key with some other modifiers held but not all (Mod-z with or
// without Alt, but not with Shift, which is redo): every chord over the modifiers that may be held.
// A key taken whatever else is held is a record with `anyModifiers` instead.

type Modifier = 'Shift' | 'Alt' | 'Mod'

/** `chord` alone and with every combination of `optional` held as well. */
export function chordsWith(chord: string, optional: readonly Modifier[]): string[] {
  let chords = [chord]
  for (const modifier of optional) chords = [...chords, ...chords.map((c) => `${modifier}-${c}`)]
  return chords
}
