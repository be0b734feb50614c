// Type-level checks of the command table: a call the native core would refuse for its name or its
// arguments must not compile. Compiled by the type checker with the rest of src/ (npm run build, which
// scripts/test runs; npx tsc --noEmit -p .), not by Vitest's run.

import { describe, expectTypeOf, it } from 'vitest'
import { invoke } from './ipc'

describe('command typing', () => {
  it('refuses unknown names, unknown or mistyped arguments', () => {
    // @ts-expect-error a misspelt command name
    void invoke('db_get_mta', { key: 'k' })
    // @ts-expect-error an argument key the command does not read
    void invoke('db_get_meta', { kee: 'k' })
    // @ts-expect-error a required argument left out
    void invoke('db_set_meta', { key: 'k' })
    // @ts-expect-error an argument of the wrong type
    void invoke('plugin:window|set_fullscreen', { value: 'yes' })
    // @ts-expect-error a command that reads no arguments takes none
    void invoke('print_page', { label: 'main' })
  })

  it('answers with the declared result of each owner', () => {
    expectTypeOf(invoke('db_get_meta', { key: 'k' })).resolves.toEqualTypeOf<string | null>()
    expectTypeOf(invoke('plugin:event|listen', { event: 'e' })).resolves.toEqualTypeOf<number>()
    expectTypeOf(invoke('oauth_google_signin', { clientId: 'c' })).resolves.toEqualTypeOf<{ idToken: string }>()
  })
})
