// Whether a failure means the service was never reached: no connection could be made, or it broke
// off before an answer came. The texts come from the native HTTP client (libcurl's descriptions,
// passed on unchanged by the commands), from the engine's fetch and from the identity SDK. An answer
// of the service itself (an HTTP status, a body that could not be read) is not among them.
//
// The engine's online flag is no evidence either way: a machine with loopback only reports offline
// while local services answer, and a machine with a network reports online while a service is down.

import { errorText } from './errorText'

const UNREACHED = [
  /could(?:n't| not) resolve (?:host|proxy)/i,
  /could(?:n't| not) connect/i,
  /timeout was reached/i,
  /failed sending data to the peer/i,
  /failure when receiving data from the peer/i,
  /server returned nothing/i,
  /ssl connect error/i,
  /network is unreachable/i,
  /connection refused/i,
  /auth\/network-request-failed/i,
  /^(?:load failed|failed to fetch|networkerror when attempting to fetch resource\.?)$/i,
]

export function isUnreachable(e: unknown): boolean {
  const code = e && typeof e === 'object' && 'code' in e ? (e as { code: unknown }).code : null
  if (code === 'auth/network-request-failed') return true
  const text = errorText(e).trim()
  return text !== '' && UNREACHED.some((pattern) => pattern.test(text))
}
