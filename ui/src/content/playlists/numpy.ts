// Lecture list of this subject. Titles, video ids and problem addresses are course data the
// maker supplies with its own copy of this file; this one holds the ids and note files only.
import type { Lecture } from './types'

const playlist: Lecture[] = [
  { id: 'numpy-0', title: 'Lecture 1', videoId: '', notes: '0.md' },
  { id: 'numpy-1', title: 'Lecture 2', videoId: '', notes: '1.md' },
  { id: 'numpy-2', title: 'Lecture 3', videoId: '', notes: '2.md' },
  { id: 'numpy-3', title: 'Lecture 4', videoId: '', notes: '3.md' },
  { id: 'numpy-4', title: 'Lecture 5', videoId: '', notes: '4.md' },
  { id: 'numpy-5', title: 'Lecture 6', videoId: '', notes: '5.md' },
  { id: 'numpy-6', title: 'Lecture 7', videoId: '', notes: '6.md' },
  { id: 'numpy-7', title: 'Lecture 8', videoId: '', notes: '7.md' },
  { id: 'numpy-8', title: 'Lecture 9', videoId: '', notes: '8.md' },
]

export default playlist
