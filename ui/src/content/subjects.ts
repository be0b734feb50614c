// The video-course catalogue: every subject and LeetCode playlist the pages ship with, in the order the
// catalogue and the dashboard list them. Progress is stored under `progressKey` (the name the lecture
// workspace is opened with), so renaming one here orphans every user's stored percentage.
import {
  Binary,
  Boxes,
  Brain,
  BrainCircuit,
  Braces,
  Cloud,
  Code,
  Container,
  Cpu,
  Database,
  FlaskConical,
  Flame,
  GraduationCap,
  Grid3x3,
  Layers,
  ListChecks,
  ListPlus,
  Network,
  Sheet,
  Sigma,
  Table2,
  Workflow,
  Wrench,
  FileSearch,
  Gauge,
  type LucideIcon,
} from 'lucide-react'

export type SubjectGroupId = 'dsa' | 'core' | 'design' | 'ai' | 'infra' | 'dev' | 'start'

export interface SubjectEntry {
  id: string
  /** The card label. */
  name: string
  /** The key of the subject's stored percentage. */
  progressKey: string
  /** The number of lectures in the playlist. */
  total: number
  icon: LucideIcon
  path: string
  featured: boolean
  group: SubjectGroupId
  /** The folder of the lectures' note files. */
  notesPath: string
}

export interface SubjectGroup {
  id: SubjectGroupId
  label: string
}

type Row = [
  id: string,
  name: string,
  progressKey: string,
  group: SubjectGroupId,
  notesPath: string,
  total: number,
  icon: LucideIcon,
  featured?: boolean,
]

const entry = ([id, name, progressKey, group, notesPath, total, icon, featured = false]: Row): SubjectEntry => ({
  id,
  name,
  progressKey,
  total,
  icon,
  path: `/subjects/${id}`,
  featured,
  group,
  notesPath,
})

export const SUBJECTS: readonly SubjectEntry[] = (
  [
    ['dbms', 'DBMS', 'DBMS', 'core', 'dbms', 22, Database, true],
    ['os', 'OS', 'Operating Systems', 'core', 'os', 32, Cpu, true],
    ['sql', 'SQL', 'SQL', 'core', 'sql50', 51, Table2, true],
    ['oop', 'OOP', 'Object-Oriented Programming', 'core', 'oop', 1, Boxes, true],
    ['stl', 'STL', 'C++ STL', 'dsa', 'stl', 1, Braces, true],
    ['lld', 'LLD', 'Low-Level Design', 'design', 'lld', 40, Layers],
    ['hld', 'System Design', 'High-Level Design', 'design', 'hld', 38, Workflow],
    ['dsa', 'DSA', 'Data Structures & Algorithms', 'dsa', 'dsa', 230, Binary],
    ['cn', 'CN', 'Computer Networks', 'core', 'cn-chai', 38, Network],
    ['prerequisites', 'Prerequisites', 'Quarn Prerequisites', 'start', 'prerequisites', 37, GraduationCap],
    ['django', 'Django', 'Django', 'dev', 'django', 9, Code],
    ['devops', 'DevOps', 'DevOps', 'infra', 'devops', 158, Container],
    ['ml', 'ML', 'Machine Learning', 'ai', 'ml', 134, Brain],
    ['dl', 'DL', 'Deep Learning', 'ai', 'dl', 84, BrainCircuit],
    ['cloud', 'Cloud Computing', 'Cloud Computing', 'infra', 'cloud', 44, Cloud],
    ['testing', 'Software Testing', 'Software Testing', 'dev', 'testing', 49, FlaskConical],
    ['pytorch', 'PyTorch', 'PyTorch', 'ai', 'pytorch', 14, Flame],
    ['tensorflow', 'TensorFlow', 'TensorFlow', 'ai', 'tensorflow', 58, Sigma],
    ['pandas', 'Pandas', 'Pandas', 'ai', 'pandas', 21, Sheet],
    ['numpy', 'Numpy', 'Numpy', 'ai', 'numpy', 9, Grid3x3],
    ['scikit-learn', 'Scikit-Learn', 'Scikit-Learn', 'ai', 'scikit-learn', 1, Wrench],
    ['rag', 'RAG', 'RAG', 'ai', 'rag', 19, FileSearch],
    ['langgraph', 'Agentic AI with LangGraph', 'Agentic AI with LangGraph', 'ai', 'langgraph', 12, Workflow],
    ['evals', 'LLM Evaluations', 'LLM Evaluations', 'ai', 'evals', 18, Gauge],
  ] satisfies Row[]
).map(entry)

export const LEETCODE_LISTS: readonly SubjectEntry[] = (
  [
    ['leetcode-essential', 'LeetCode Essential', 'LeetCode Essential', 'dsa', 'leetcode_essential', 500, ListChecks],
    ['extra-leetcode', 'Extra LeetCode', 'Extra LeetCode', 'dsa', 'extra_leetcode', 471, ListPlus],
  ] satisfies Row[]
).map(entry)

export const SUBJECT_GROUPS: readonly SubjectGroup[] = [
  { id: 'dsa', label: 'DSA & Problem Solving' },
  { id: 'core', label: 'CS Fundamentals' },
  { id: 'design', label: 'System Design' },
  { id: 'ai', label: 'AI & Machine Learning' },
  { id: 'infra', label: 'Cloud & DevOps' },
  { id: 'dev', label: 'Development & Testing' },
  { id: 'start', label: 'Getting started' },
]

export const FEATURED_SUBJECTS: readonly SubjectEntry[] = SUBJECTS.filter((s) => s.featured)

/** Every entry the catalogue shows: the subjects, then the LeetCode playlists. */
export const ALL_SUBJECTS: readonly SubjectEntry[] = [...SUBJECTS, ...LEETCODE_LISTS]
