import { starterComment } from './languages'

const CPP_KEYS = ['c', 'cpp', 'cpp17', 'cpp20', 'cpp23']

/** A function-style question starts from its template; any other from the comment line alone. */
export function starterCode(
  question: { functionSignature?: unknown } | null | undefined,
  starter: Record<string, string> | null | undefined,
  language: string,
): string {
  if (question?.functionSignature) {
    const own = starter?.[language]
    if (typeof own === 'string' && own !== '') return own
    const shared = CPP_KEYS.includes(language) ? starter?.cpp : undefined
    if (typeof shared === 'string' && shared !== '') return shared
  }
  return starterComment(language)
}

/** Untouched code is never kept as a draft. */
export function isUntouched(code: string, starter: string, language: string): boolean {
  return code === starter || code === starterComment(language) || code.trim() === ''
}
