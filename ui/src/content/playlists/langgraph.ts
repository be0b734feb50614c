// Lecture list of this subject. Titles, video ids and problem addresses are course data the
// maker supplies with its own copy of this file; this one holds the ids and note files only.
import type { Lecture } from './types'

const playlist: Lecture[] = [
  { id: 'langgraph-0', title: 'Lecture 1', videoId: '', notes: '0.md' },
  { id: 'langgraph-1', title: 'Lecture 2', videoId: '', notes: '1.md' },
  { id: 'langgraph-2', title: 'Lecture 3', videoId: '', notes: '2.md' },
  { id: 'langgraph-3', title: 'Lecture 4', videoId: '', notes: '3.md' },
  { id: 'langgraph-4', title: 'Lecture 5', videoId: '', notes: '4.md' },
  { id: 'langgraph-5', title: 'Lecture 6', videoId: '', notes: '5.md' },
  { id: 'langgraph-6', title: 'Lecture 7', videoId: '', notes: '6.md' },
  { id: 'langgraph-7', title: 'Lecture 8', videoId: '', notes: '7.md' },
  { id: 'langgraph-8', title: 'Lecture 9', videoId: '', notes: '8.md' },
  { id: 'langgraph-9', title: 'Lecture 10', videoId: '', notes: '9.md' },
  { id: 'langgraph-10', title: 'Lecture 11', videoId: '', notes: '10.md' },
  { id: 'langgraph-11', title: 'Lecture 12', videoId: '', notes: '11.md' },
]

export default playlist
