// Entry script. The order matters: the read of the identity service's saved session starts as this
// module loads, then the repaint listener, then the root; the splash fades once the root has painted,
// and the toolchain probe starts once the first page is drawn. The read is the first import, so that
// it starts before the rest of the entry evaluates; the service's SDK is a chunk of its own, which the
// sign-in context loads (identity.ts).
import { signedOutAtStart } from '@/account/auth/identity'
import { StrictMode } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import { HashRouter } from 'react-router'
import '@/core/fonts'
import './index.css'
import { App } from '@/app/App'
import { loginPage } from '@/account/routes'
import { AppProviders } from '@/app/AppProviders'
import { installResizeRepaint } from '@/core/resizeRepaint'
import { refreshLanguageAvailability } from '@/runner/languages'

installResizeRepaint()

// The first page of a signed-out start is the login page. Its chunk is fetched at once, so the form is
// drawn as soon as the sign-in state is known instead of one fetch later; a signed-in start pays one
// small chunk.
const loginPageLoaded = loginPage.preload().catch(() => undefined)

const root = createRoot(document.getElementById('root')!)
const draw = () =>
  root.render(
    <StrictMode>
      <HashRouter>
        <AppProviders>
          <App />
        </AppProviders>
      </HashRouter>
    </StrictMode>,
  )

// A start that local storage knows to be signed out opens on the login page (where the guard would
// send it) and draws it in one pass as soon as the page's chunk is there. Any other start draws now:
// the guard shows its loader until the sign-in state is known.
if (signedOutAtStart) {
  history.replaceState(history.state, '', '#/login')
  void loginPageLoaded.then(() => flushSync(draw))
} else {
  draw()
}

const afterTwoFrames = (then: () => void) => requestAnimationFrame(() => requestAnimationFrame(then))

afterTwoFrames(() => {
  const done = (window as { __quarnSplashDone?: () => void }).__quarnSplashDone
  if (typeof done === 'function') done()
})

// The toolchain probe runs a dozen compilers and runtimes (JVMs among them), whose start would take
// the processor the first page is drawn with: it starts two frames after the login page's chunk is
// there, when a signed-out start has drawn its form. The language table answers with its defaults
// until the probe is back.
void loginPageLoaded.then(() => afterTwoFrames(() => void refreshLanguageAvailability()))
