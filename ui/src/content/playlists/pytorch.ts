// Lecture list of this subject. Titles, video ids and problem addresses are course data the
// maker supplies with its own copy of this file; this one holds the ids and note files only.
import type { Lecture } from './types'

const playlist: Lecture[] = [
  { id: 'pytorch-0', title: 'Lecture 1', videoId: '', notes: '0.md' },
  { id: 'pytorch-1', title: 'Lecture 2', videoId: '', notes: '1.md' },
  { id: 'pytorch-2', title: 'Lecture 3', videoId: '', notes: '2.md' },
  { id: 'pytorch-3', title: 'Lecture 4', videoId: '', notes: '3.md' },
  { id: 'pytorch-4', title: 'Lecture 5', videoId: '', notes: '4.md' },
  { id: 'pytorch-5', title: 'Lecture 6', videoId: '', notes: '5.md' },
  { id: 'pytorch-6', title: 'Lecture 7', videoId: '', notes: '6.md' },
  { id: 'pytorch-7', title: 'Lecture 8', videoId: '', notes: '7.md' },
  { id: 'pytorch-8', title: 'Lecture 9', videoId: '', notes: '8.md' },
  { id: 'pytorch-9', title: 'Lecture 10', videoId: '', notes: '9.md' },
  { id: 'pytorch-10', title: 'Lecture 11', videoId: '', notes: '10.md' },
  { id: 'pytorch-11', title: 'Lecture 12', videoId: '', notes: '11.md' },
  { id: 'pytorch-12', title: 'Lecture 13', videoId: '', notes: '12.md' },
  { id: 'pytorch-13', title: 'Lecture 14', videoId: '', notes: '13.md' },
]

export default playlist
