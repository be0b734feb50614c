// Entry script. The order matters: the identity service is set up as this module loads, then the
// repaint listener, then the root; the splash fades once the root has painted. The set-up is the first
// import, so that its reads of the stored session start before the rest of the entry evaluates.
import '@/account/auth/firebase'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { HashRouter } from 'react-router'
import '@/core/fonts'
import './index.css'
import { App } from '@/app/App'
import { AppProviders } from '@/app/AppProviders'
import { installResizeRepaint } from '@/core/resizeRepaint'
import { refreshLanguageAvailability } from '@/runner/languages'

installResizeRepaint()
// the language table answers with its defaults until the toolchain probe is back
void refreshLanguageAvailability()

// The first page of a signed-out start is the login page, and the guard learns that only once the
// stored session has been read. Its chunk is fetched meanwhile, so the form is drawn as soon as the
// sign-in state is known instead of one fetch later; a signed-in start pays one small chunk.
import('@/account/LoginPage').catch(() => undefined)

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <HashRouter>
      <AppProviders>
        <App />
      </AppProviders>
    </HashRouter>
  </StrictMode>,
)

requestAnimationFrame(() =>
  requestAnimationFrame(() => {
    const done = (window as { __quarnSplashDone?: () => void }).__quarnSplashDone
    if (typeof done === 'function') done()
  }),
)
