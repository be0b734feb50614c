// The assessment clock's native commands. The shell grants them to no page, so in the shipped
// configuration both calls are refused and the page clock runs on its own timers.

import type { NoArgs } from '@/core/ipc'

declare module '@/core/ipc' {
  interface Commands {
    oa_clock_start: { args: NoArgs; result: null }
    oa_clock_stop: { args: NoArgs; result: null }
  }
}

export {}
