// Fingerprints of text copied or cut inside the exam, so that pasting it back is known to be the
// candidate's own editing. Only the hash and the length are kept, never the text.

import { djb2 } from '@/core/djb2'

export const MAX_FINGERPRINTS = 300

/** "<hash>:<length>" of the trimmed text, the hash being signed 32-bit djb2. */
export function fingerprint(text: string): string {
  const trimmed = text.trim()
  return `${djb2(trimmed)}:${trimmed.length}`
}

/** A set of at most `limit` fingerprints; adding to a full set evicts the oldest. */
export class FingerprintSet {
  private readonly prints = new Set<string>()

  constructor(private readonly limit: number = MAX_FINGERPRINTS) {}

  add(text: string): void {
    const print = fingerprint(text)
    if (this.prints.has(print)) return
    this.prints.add(print)
    if (this.prints.size > this.limit) {
      const oldest = this.prints.values().next().value as string
      this.prints.delete(oldest)
    }
  }

  has(text: string): boolean {
    return this.prints.has(fingerprint(text))
  }

  get size(): number {
    return this.prints.size
  }
}
