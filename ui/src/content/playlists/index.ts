// The playlists ship with the pages, one module per subject, each loaded with its subject's page.
import type { Lecture } from './types'

export type { Lecture } from './types'

type Loader = () => Promise<{ default: Lecture[] }>

// Named through "@/" so that a test build can put a fixture in place of one file.
const LOADERS: Record<string, Loader> = {
  dbms: () => import('@/content/playlists/dbms'),
  os: () => import('@/content/playlists/os'),
  sql: () => import('@/content/playlists/sql'),
  oop: () => import('@/content/playlists/oop'),
  stl: () => import('@/content/playlists/stl'),
  lld: () => import('@/content/playlists/lld'),
  hld: () => import('@/content/playlists/hld'),
  dsa: () => import('@/content/playlists/dsa'),
  cn: () => import('@/content/playlists/cn'),
  prerequisites: () => import('@/content/playlists/prerequisites'),
  django: () => import('@/content/playlists/django'),
  devops: () => import('@/content/playlists/devops'),
  ml: () => import('@/content/playlists/ml'),
  dl: () => import('@/content/playlists/dl'),
  cloud: () => import('@/content/playlists/cloud'),
  testing: () => import('@/content/playlists/testing'),
  pytorch: () => import('@/content/playlists/pytorch'),
  tensorflow: () => import('@/content/playlists/tensorflow'),
  pandas: () => import('@/content/playlists/pandas'),
  numpy: () => import('@/content/playlists/numpy'),
  'scikit-learn': () => import('@/content/playlists/scikit-learn'),
  rag: () => import('@/content/playlists/rag'),
  langgraph: () => import('@/content/playlists/langgraph'),
  evals: () => import('@/content/playlists/evals'),
  'leetcode-essential': () => import('@/content/playlists/leetcode-essential'),
  'extra-leetcode': () => import('@/content/playlists/extra-leetcode'),
}

/** The playlist of a subject id of the catalogue; rejects for an unknown id. */
export async function loadPlaylist(id: string): Promise<Lecture[]> {
  const load = LOADERS[id]
  if (!load) throw new Error(`unknown subject: ${id}`)
  return (await load()).default
}

export const PLAYLIST_IDS: readonly string[] = Object.keys(LOADERS)
