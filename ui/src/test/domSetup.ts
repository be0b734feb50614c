import '@testing-library/jest-dom/vitest'
import { configure, getConfig } from '@testing-library/react'

// React runs the effects of a render that did not come from an event (a load that resolved, say) in a
// later scheduler task, and under load that task can still be queued when a findBy/waitFor call
// returns: a test that then presses a key would find the page's key listener not yet in place. Each
// wait therefore lets the scheduler's queued work run before it returns. The scheduler queues its work
// with setImmediate, so one turn of a setImmediate taken before any test fakes the timers lets it go first.
const realSetImmediate = globalThis.setImmediate
const schedulerTurn = () => new Promise<void>((resolve) => realSetImmediate(() => resolve()))
const baseAsyncWrapper = getConfig().asyncWrapper

configure({
  // Lazy page chunks load through dynamic imports; under a loaded machine the first import of a chunk
  // can take longer than the default second.
  asyncUtilTimeout: 15_000,
  asyncWrapper: (cb) =>
    baseAsyncWrapper(async () => {
      const result = await cb()
      await schedulerTurn()
      return result
    }),
})
