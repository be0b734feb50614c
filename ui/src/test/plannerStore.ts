import { resetCollectionsForTest } from '@/planner/localCollections'
import { bridge } from './bridge'

/**
 * A planner test's fresh start: no stored collections, and a bridge whose meta store holds nothing
 * and takes every write. `events` also lets pages listen to the shell's events.
 */
export function freshPlannerStore({ events = false }: { events?: boolean } = {}) {
  localStorage.clear()
  resetCollectionsForTest()
  bridge.reset()
  bridge.on('db_get_meta', () => null)
  bridge.on('db_set_meta', () => null)
  if (events) {
    bridge.on('plugin:event|listen', () => 1)
    bridge.on('plugin:event|unlisten', () => null)
  }
}
