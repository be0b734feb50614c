// The ways a Codeforces Verify can fail, with what the page must say of each in its own words and
// the judge's or transport's text that may stand only under the message's closed "Details".

import { screen } from '@testing-library/react'
import { expect } from 'vitest'

const REFUSED =
  "Couldn't connect to server: Failed to connect to codeforces.com port 443 after 3 ms: Network is unreachable"

/** [case, the judge's answer to cf_status, the page's message, the raw text under Details] */
export const CF_VERIFY_FAILURES: [string, () => unknown, string, string][] = [
  [
    'the judge cannot be reached',
    () => Promise.reject(REFUSED),
    "Couldn't reach Codeforces. Check your connection and try again.",
    REFUSED,
  ],
  [
    'the judge is busy',
    () => ({ status: 'FAILED', comment: 'Call limit exceeded' }),
    'Codeforces is busy right now. Try again in a minute.',
    'Call limit exceeded',
  ],
  [
    'the judge does not know the handle',
    () => ({ status: 'FAILED', comment: 'handle: User with handle alice not found' }),
    'Codeforces doesn\'t know "alice" — check the spelling.',
    'handle: User with handle alice not found',
  ],
  [
    'the judge refuses without a reason',
    () => ({ status: 'FAILED' }),
    'Verification failed — try again in a moment.',
    'Codeforces rejected the request.',
  ],
]

/** The status line shows `message` alone, with `raw` under a closed "Details". */
export async function expectFailureTold(message: string, raw: string) {
  const status = (await screen.findByText(message)).closest('[role=status]')!
  const details = status.querySelector('details')!
  expect(details.open).toBe(false)
  expect(details.textContent).toBe('Details' + raw)
  details.remove()
  expect(status.textContent).toBe(message)
}
