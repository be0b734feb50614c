// Named colours of the pages (a section's badge, a preset's accent, a priority) put to work as text or
// as the fill under white text. The theme bounds the colour's OKLCH lightness — between --tone-min-l
// and --tone-max-l for text, at most --fill-max-l for a fill — so the same hue reads on the light and
// the dark surfaces, on a chip's tint of itself and under white; a colour already inside the bounds
// is left as it is, and hue and chroma stay.
export function readableTone(color: string): string {
  return `oklch(from ${color} clamp(var(--tone-min-l), l, var(--tone-max-l)) c h)`
}

export function fillTone(color: string): string {
  return `oklch(from ${color} min(l, var(--fill-max-l)) c h)`
}
