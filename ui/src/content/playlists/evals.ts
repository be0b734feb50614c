// Lecture list of this subject. Titles, video ids and problem addresses are course data the
// maker supplies with its own copy of this file; this one holds the ids and note files only.
import type { Lecture } from './types'

const playlist: Lecture[] = [
  { id: 'evals-0', title: 'Lecture 1', videoId: '', notes: '0.md' },
  { id: 'evals-1', title: 'Lecture 2', videoId: '', notes: '1.md' },
  { id: 'evals-2', title: 'Lecture 3', videoId: '', notes: '2.md' },
  { id: 'evals-3', title: 'Lecture 4', videoId: '', notes: '3.md' },
  { id: 'evals-4', title: 'Lecture 5', videoId: '', notes: '4.md' },
  { id: 'evals-5', title: 'Lecture 6', videoId: '', notes: '5.md' },
  { id: 'evals-6', title: 'Lecture 7', videoId: '', notes: '6.md' },
  { id: 'evals-7', title: 'Lecture 8', videoId: '', notes: '7.md' },
  { id: 'evals-8', title: 'Lecture 9', videoId: '', notes: '8.md' },
  { id: 'evals-9', title: 'Lecture 10', videoId: '', notes: '9.md' },
  { id: 'evals-10', title: 'Lecture 11', videoId: '', notes: '10.md' },
  { id: 'evals-11', title: 'Lecture 12', videoId: '', notes: '11.md' },
  { id: 'evals-12', title: 'Lecture 13', videoId: '', notes: '12.md' },
  { id: 'evals-13', title: 'Lecture 14', videoId: '', notes: '13.md' },
  { id: 'evals-14', title: 'Lecture 15', videoId: '', notes: '14.md' },
  { id: 'evals-15', title: 'Lecture 16', videoId: '', notes: '15.md' },
  { id: 'evals-16', title: 'Lecture 17', videoId: '', notes: '16.md' },
  { id: 'evals-17', title: 'Lecture 18', videoId: '', notes: '17.md' },
]

export default playlist
