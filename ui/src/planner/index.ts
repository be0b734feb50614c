// What other features may use of the planner: the global search box.
export { GlobalSearch } from './GlobalSearch'
export type { GlobalSearchProps } from './GlobalSearch'
