// A failed check, changelog or download told in the app's words. The native side answers with the
// transport's or the verifier's own text (libcurl messages, HTTP statuses, parser errors); that text
// is kept as the details for whoever needs it, never shown as the message itself.

import { errorText } from './format'

export interface UpdateFailure {
  /** A sentence the user can act on. */
  message: string
  /** The underlying text, when it is not the app's own. */
  details: string | null
}

export const UNREACHABLE = "Couldn't reach the update server. Check your connection and try again."
export const BAD_ANSWER = "The update server's answer couldn't be used. Try again later."
export const NOT_VERIFIED = "The download didn't match Quarn's signing key, so nothing was installed. Try again later."
export const NOT_INSTALLED = "Quarn couldn't install the update. Try again later."

// Texts the app itself writes for the user; they stand as they are.
const OWN_TEXTS = new Set(['This update is no longer available.', 'No pending update — run a check first.'])

// Checked in order: a feed that could not be fetched mentions the feed too, so reaching comes first.
const KINDS: [RegExp, string][] = [
  [/could not be fetched|error sending request|stalled/i, UNREACHABLE],
  [/signature|signed with a different key|public key|digest/i, NOT_VERIFIED],
  [/HTTP status|answered|failed with status|JSON|decoding|update feed/i, BAD_ANSWER],
  [/install|program's path/i, NOT_INSTALLED],
]

export function updateFailure(e: unknown): UpdateFailure {
  const text = errorText(e).trim()
  if (OWN_TEXTS.has(text)) return { message: text, details: null }
  const kind = KINDS.find(([pattern]) => pattern.test(text))
  return { message: kind ? kind[1] : UNREACHABLE, details: text === '' ? null : text }
}
