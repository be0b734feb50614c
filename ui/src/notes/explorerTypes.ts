export type NoteSortValue = 'name' | 'modified' | 'created'

export const SORT_LABELS: Readonly<Record<NoteSortValue, string>> = {
  name: 'Name',
  modified: 'Last opened',
  created: 'Date created',
}
