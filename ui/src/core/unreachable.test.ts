import { describe, expect, it } from 'vitest'
import { isUnreachable } from './unreachable'

describe('isUnreachable', () => {
  it.each([
    [
      "Couldn't connect to server: Failed to connect to 127.0.0.1 port 8787 after 0 ms: Couldn't connect to server",
      true,
    ],
    ["Couldn't resolve host name: Could not resolve host: content.example", true],
    ['Timeout was reached: Connection timed out after 10001 milliseconds', true],
    ['Failure when receiving data from the peer', true],
    ['Server returned nothing (no headers, no data): Empty reply from server', true],
    ['Could not connect: Connection refused', true],
    [new TypeError('Load failed'), true],
    [{ code: 'auth/network-request-failed', message: 'Firebase: Error (auth/network-request-failed).' }, true],
    // the service answered: its refusal or an answer the app could not read
    ['HTTP status server error (503) for url (http://127.0.0.1:8787/v1/latest)', false],
    ['error decoding response body: missing field `buildId`', false],
    ['Codeforces returned an unreadable response.', false],
    ['handle: User with handle Timeouts not found', false],
    [{ code: 'auth/user-token-expired', message: 'Firebase: Error (auth/user-token-expired).' }, false],
    ['', false],
  ])('%o → %s', (failure, expected) => {
    expect(isUnreachable(failure)).toBe(expected)
  })
})
