// The playlists ship with the pages, one module per subject, each loaded with its subject's page.
import type { Lecture } from './types'

export type { Lecture } from './types'

type Loader = () => Promise<{ default: Lecture[] }>

// Named through "@/" so that a test build can put a fixture in place of one file.
const LOADERS: Record<string, Loader> = {
  dbms: () => import('@/library/playlists/dbms'),
  os: () => import('@/library/playlists/os'),
  sql: () => import('@/library/playlists/sql'),
  oop: () => import('@/library/playlists/oop'),
  stl: () => import('@/library/playlists/stl'),
  lld: () => import('@/library/playlists/lld'),
  hld: () => import('@/library/playlists/hld'),
  dsa: () => import('@/library/playlists/dsa'),
  cn: () => import('@/library/playlists/cn'),
  prerequisites: () => import('@/library/playlists/prerequisites'),
  django: () => import('@/library/playlists/django'),
  devops: () => import('@/library/playlists/devops'),
  ml: () => import('@/library/playlists/ml'),
  dl: () => import('@/library/playlists/dl'),
  cloud: () => import('@/library/playlists/cloud'),
  testing: () => import('@/library/playlists/testing'),
  pytorch: () => import('@/library/playlists/pytorch'),
  tensorflow: () => import('@/library/playlists/tensorflow'),
  pandas: () => import('@/library/playlists/pandas'),
  numpy: () => import('@/library/playlists/numpy'),
  'scikit-learn': () => import('@/library/playlists/scikit-learn'),
  rag: () => import('@/library/playlists/rag'),
  langgraph: () => import('@/library/playlists/langgraph'),
  evals: () => import('@/library/playlists/evals'),
  'leetcode-essential': () => import('@/library/playlists/leetcode-essential'),
  'extra-leetcode': () => import('@/library/playlists/extra-leetcode'),
}

/** The playlist of a subject id of the catalogue; rejects for an unknown id. */
export async function loadPlaylist(id: string): Promise<Lecture[]> {
  const load = LOADERS[id]
  if (!load) throw new Error(`unknown subject: ${id}`)
  return (await load()).default
}

export const PLAYLIST_IDS: readonly string[] = Object.keys(LOADERS)
