// Lecture list of this subject. Titles, video ids and problem addresses are course data the
// maker supplies with its own copy of this file; this one holds the ids and note files only.
import type { Lecture } from './types'

const playlist: Lecture[] = [{ id: 'oop-1', title: 'Lecture 1', videoId: '', notes: '0.md' }]

export default playlist
