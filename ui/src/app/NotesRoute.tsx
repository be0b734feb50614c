// The notes page with the app's own ways of opening outside addresses: links of a note open in a
// separate app window (the system browser when that cannot be made), other schemes go to the system.
import NotesPage from '@/notes/NotesPage'
import { OutsideLinksProvider, type OutsideLinks } from '@/notes'
import { NOTE_LINK, openExternalWindow, openInBrowser, windowLabel } from '@/sites'

const links: OutsideLinks = {
  openWindow: (url) => openExternalWindow({ label: windowLabel(NOTE_LINK, url), url, title: url }),
  openInBrowser,
}

export default function NotesRoute() {
  return (
    <OutsideLinksProvider links={links}>
      <NotesPage />
    </OutsideLinksProvider>
  )
}
