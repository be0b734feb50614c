// Reading JSON documents that may be damaged: a value is used as an object only when it is one.

/** The value as a plain object, or null for anything else (arrays, null, texts, numbers). */
export function asRecord(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null
}
