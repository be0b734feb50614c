// Lecture list of this subject. Titles, video ids and problem addresses are course data the
// maker supplies with its own copy of this file; this one holds the ids and note files only.
import type { Lecture } from './types'

const playlist: Lecture[] = [
  { id: 'os-0', title: 'Lecture 1', videoId: '', notes: '0.md' },
  { id: 'os-1', title: 'Lecture 2', videoId: '', notes: '1.md' },
  { id: 'os-2', title: 'Lecture 3', videoId: '', notes: '2.md' },
  { id: 'os-3', title: 'Lecture 4', videoId: '', notes: '3.md' },
  { id: 'os-4', title: 'Lecture 5', videoId: '', notes: '4.md' },
  { id: 'os-5', title: 'Lecture 6', videoId: '', notes: '5.md' },
  { id: 'os-6', title: 'Lecture 7', videoId: '', notes: '6.md' },
  { id: 'os-7', title: 'Lecture 8', videoId: '', notes: '7.md' },
  { id: 'os-8', title: 'Lecture 9', videoId: '', notes: '8.md' },
  { id: 'os-9', title: 'Lecture 10', videoId: '', notes: '9.md' },
  { id: 'os-10', title: 'Lecture 11', videoId: '', notes: '10.md' },
  { id: 'os-11', title: 'Lecture 12', videoId: '', notes: '11.md' },
  { id: 'os-12', title: 'Lecture 13', videoId: '', notes: '12.md' },
  { id: 'os-13', title: 'Lecture 14', videoId: '', notes: '13.md' },
  { id: 'os-14', title: 'Lecture 15', videoId: '', notes: '14.md' },
  { id: 'os-15', title: 'Lecture 16', videoId: '', notes: '15.md' },
  { id: 'os-16', title: 'Lecture 17', videoId: '', notes: '16.md' },
  { id: 'os-17', title: 'Lecture 18', videoId: '', notes: '17.md' },
  { id: 'os-18', title: 'Lecture 19', videoId: '', notes: '18.md' },
  { id: 'os-19', title: 'Lecture 20', videoId: '', notes: '19.md' },
  { id: 'os-20', title: 'Lecture 21', videoId: '', notes: '20.md' },
  { id: 'os-21', title: 'Lecture 22', videoId: '', notes: '21.md' },
  { id: 'os-22', title: 'Lecture 23', videoId: '', notes: '22.md' },
  { id: 'os-23', title: 'Lecture 24', videoId: '', notes: '23.md' },
  { id: 'os-24', title: 'Lecture 25', videoId: '', notes: '24.md' },
  { id: 'os-25', title: 'Lecture 26', videoId: '', notes: '25.md' },
  { id: 'os-26', title: 'Lecture 27', videoId: '', notes: '26.md' },
  { id: 'os-27', title: 'Lecture 28', videoId: '', notes: '27.md' },
  { id: 'os-28', title: 'Lecture 29', videoId: '', notes: '28.md' },
  { id: 'os-29', title: 'Lecture 30', videoId: '', notes: '29.md' },
  { id: 'os-30', title: 'Lecture 31', videoId: '', notes: '30.md' },
  { id: 'os-31', title: 'Lecture 32', videoId: '', notes: '31.md' },
]

export default playlist
