import { describe, expect, it } from 'vitest'
import { ALL_SUBJECTS, FEATURED_SUBJECTS, LEETCODE_LISTS, SUBJECT_GROUPS, SUBJECTS } from './subjects'

describe('subjects registry', () => {
  it('lists the 24 subjects in catalogue order with their keys, groups and lecture counts', () => {
    expect(SUBJECTS.map((s) => [s.id, s.name, s.progressKey, s.group, s.notesPath, s.total])).toEqual([
      ['dbms', 'DBMS', 'DBMS', 'core', 'dbms', 22],
      ['os', 'OS', 'Operating Systems', 'core', 'os', 32],
      ['sql', 'SQL', 'SQL', 'core', 'sql50', 51],
      ['oop', 'OOP', 'Object-Oriented Programming', 'core', 'oop', 1],
      ['stl', 'STL', 'C++ STL', 'dsa', 'stl', 1],
      ['lld', 'LLD', 'Low-Level Design', 'design', 'lld', 40],
      ['hld', 'System Design', 'High-Level Design', 'design', 'hld', 38],
      ['dsa', 'DSA', 'Data Structures & Algorithms', 'dsa', 'dsa', 230],
      ['cn', 'CN', 'Computer Networks', 'core', 'cn-chai', 38],
      ['prerequisites', 'Prerequisites', 'Quarn Prerequisites', 'start', 'prerequisites', 37],
      ['django', 'Django', 'Django', 'dev', 'django', 9],
      ['devops', 'DevOps', 'DevOps', 'infra', 'devops', 158],
      ['ml', 'ML', 'Machine Learning', 'ai', 'ml', 134],
      ['dl', 'DL', 'Deep Learning', 'ai', 'dl', 84],
      ['cloud', 'Cloud Computing', 'Cloud Computing', 'infra', 'cloud', 44],
      ['testing', 'Software Testing', 'Software Testing', 'dev', 'testing', 49],
      ['pytorch', 'PyTorch', 'PyTorch', 'ai', 'pytorch', 14],
      ['tensorflow', 'TensorFlow', 'TensorFlow', 'ai', 'tensorflow', 58],
      ['pandas', 'Pandas', 'Pandas', 'ai', 'pandas', 21],
      ['numpy', 'Numpy', 'Numpy', 'ai', 'numpy', 9],
      ['scikit-learn', 'Scikit-Learn', 'Scikit-Learn', 'ai', 'scikit-learn', 1],
      ['rag', 'RAG', 'RAG', 'ai', 'rag', 19],
      ['langgraph', 'Agentic AI with LangGraph', 'Agentic AI with LangGraph', 'ai', 'langgraph', 12],
      ['evals', 'LLM Evaluations', 'LLM Evaluations', 'ai', 'evals', 18],
    ])
  })

  it('appends the two LeetCode playlists after the subjects, in the dsa group', () => {
    expect(LEETCODE_LISTS.map((s) => [s.id, s.name, s.progressKey, s.group, s.notesPath, s.total])).toEqual([
      ['leetcode-essential', 'LeetCode Essential', 'LeetCode Essential', 'dsa', 'leetcode_essential', 500],
      ['extra-leetcode', 'Extra LeetCode', 'Extra LeetCode', 'dsa', 'extra_leetcode', 471],
    ])
    expect(ALL_SUBJECTS.map((s) => s.id).slice(-2)).toEqual(['leetcode-essential', 'extra-leetcode'])
    expect(ALL_SUBJECTS).toHaveLength(26)
  })

  it('gives every entry a unique id, a route of its own and an icon', () => {
    expect(new Set(ALL_SUBJECTS.map((s) => s.id)).size).toBe(26)
    expect(new Set(ALL_SUBJECTS.map((s) => s.progressKey)).size).toBe(26)
    for (const s of ALL_SUBJECTS) {
      expect(s.path).toBe(`/subjects/${s.id}`)
      expect(s.icon).toBeTruthy()
    }
  })

  it('orders the groups for display', () => {
    expect(SUBJECT_GROUPS.map((g) => [g.id, g.label])).toEqual([
      ['dsa', 'DSA & Problem Solving'],
      ['core', 'CS Fundamentals'],
      ['design', 'System Design'],
      ['ai', 'AI & Machine Learning'],
      ['infra', 'Cloud & DevOps'],
      ['dev', 'Development & Testing'],
      ['start', 'Getting started'],
    ])
  })

  it('features DBMS, OS, SQL, OOP and STL, in registry order', () => {
    expect(FEATURED_SUBJECTS.map((s) => s.name)).toEqual(['DBMS', 'OS', 'SQL', 'OOP', 'STL'])
    expect(LEETCODE_LISTS.some((s) => s.featured)).toBe(false)
  })
})
