/** The djb2 hash of a text's UTF-16 code units (start 5381, h × 33 + unit), as a signed 32-bit value. */
export function djb2(text: string): number {
  let h = 5381
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) | 0
  return h
}
