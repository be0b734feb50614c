// Entry script. The order matters: the read of the identity service's saved session starts as this
// module loads, then the repaint listener, then the root; the splash fades once the root has painted,
// and the toolchain probe starts once the first page is drawn. The read is the first import, so that
// it starts before the rest of the entry evaluates; the service's SDK is a chunk of its own, which the
// sign-in context loads (identity.ts).
import '@/account/auth/identity'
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

// The first page of a signed-out start is the login page, and the guard learns that only once the
// stored session has been read. Its chunk is fetched meanwhile, so the form is drawn as soon as the
// sign-in state is known instead of one fetch later; a signed-in start pays one small chunk.
const loginPage = import('@/account/LoginPage').catch(() => undefined)

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <HashRouter>
      <AppProviders>
        <App />
      </AppProviders>
    </HashRouter>
  </StrictMode>,
)

const afterTwoFrames = (then: () => void) => requestAnimationFrame(() => requestAnimationFrame(then))

afterTwoFrames(() => {
  const done = (window as { __quarnSplashDone?: () => void }).__quarnSplashDone
  if (typeof done === 'function') done()
})

// The toolchain probe runs a dozen compilers and runtimes (JVMs among them), whose start would take
// the processor the first page is drawn with: it starts two frames after the login page's chunk is
// there, when a signed-out start has drawn its form. The language table answers with its defaults
// until the probe is back.
void loginPage.then(() => afterTwoFrames(() => void refreshLanguageAvailability()))
