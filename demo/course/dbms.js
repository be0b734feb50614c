// The "dbms" playlist of the demo build (scripts/run --demo): a short sample course of Quarn's own,
// with its notes in demo/notes/dbms/ and no videos. Only the demo build carries it; the release and
// the test builds keep their own playlist.
export default [
  { id: 'dbms-0', title: 'Sample 1 · Tables, rows and keys', videoId: '', notes: '0.md' },
  { id: 'dbms-1', title: 'Sample 2 · Asking with SELECT', videoId: '', notes: '1.md' },
  { id: 'dbms-2', title: 'Sample 3 · Joining tables', videoId: '', notes: '2.md' },
  { id: 'dbms-3', title: 'Sample 4 · Transactions', videoId: '', notes: '3.md' },
]
