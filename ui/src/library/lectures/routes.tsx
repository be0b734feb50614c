// The catalogue and the 26 subject pages, each its own chunk named after the subject.

import { lazy, type ComponentType } from 'react'
import type { PageRoute } from '@/core/pageRoutes'

type SubjectChunk = [id: string, chunk: string, load: () => Promise<{ default: ComponentType }>]

const SUBJECT_CHUNKS: SubjectChunk[] = [
  ['prerequisites', 'Prerequisites', () => import('./pages/Prerequisites')],
  ['dbms', 'DBMS', () => import('./pages/DBMS')],
  ['os', 'OS', () => import('./pages/OS')],
  ['sql', 'SQL', () => import('./pages/SQL')],
  ['oop', 'OOP', () => import('./pages/OOP')],
  ['stl', 'STL', () => import('./pages/STL')],
  ['lld', 'LLD', () => import('./pages/LLD')],
  ['hld', 'HLD', () => import('./pages/HLD')],
  ['dsa', 'DSA', () => import('./pages/DSA')],
  ['cn', 'CN', () => import('./pages/CN')],
  ['django', 'Django', () => import('./pages/Django')],
  ['leetcode-essential', 'LeetCodeEssential', () => import('./pages/LeetCodeEssential')],
  ['extra-leetcode', 'ExtraLeetCode', () => import('./pages/ExtraLeetCode')],
  ['devops', 'DevOps', () => import('./pages/DevOps')],
  ['ml', 'ML', () => import('./pages/ML')],
  ['dl', 'DL', () => import('./pages/DL')],
  ['cloud', 'Cloud', () => import('./pages/Cloud')],
  ['testing', 'Testing', () => import('./pages/Testing')],
  ['pytorch', 'PyTorch', () => import('./pages/PyTorch')],
  ['tensorflow', 'TensorFlow', () => import('./pages/TensorFlow')],
  ['pandas', 'Pandas', () => import('./pages/Pandas')],
  ['numpy', 'Numpy', () => import('./pages/Numpy')],
  ['scikit-learn', 'ScikitLearn', () => import('./pages/ScikitLearn')],
  ['rag', 'RAG', () => import('./pages/RAG')],
  ['langgraph', 'LangGraph', () => import('./pages/LangGraph')],
  ['evals', 'Evals', () => import('./pages/Evals')],
]

/** Subject ids and their page chunks, in menu order. */
export const SUBJECT_PAGES: [string, string][] = SUBJECT_CHUNKS.map(([id, chunk]) => [id, chunk])

export const lectureRoutes: PageRoute[] = [
  { path: '/subjects', page: lazy(() => import('./SubjectsPage')), signedIn: true },
  ...SUBJECT_CHUNKS.map(([id, , load]) => ({ path: `/subjects/${id}`, page: lazy(load), signedIn: true })),
]
