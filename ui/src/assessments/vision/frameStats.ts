/** Grey value of one RGBA pixel. */
export function greyOf(r: number, g: number, b: number): number {
  return 0.299 * r + 0.587 * g + 0.114 * b
}

/** Mean grey value (0..255) of an RGBA frame; 0 for an empty one. */
export function meanGrey(data: ArrayLike<number>): number {
  const pixels = Math.floor(data.length / 4)
  if (pixels === 0) return 0
  let sum = 0
  for (let i = 0; i < pixels * 4; i += 4) sum += greyOf(data[i], data[i + 1], data[i + 2])
  return sum / pixels
}
