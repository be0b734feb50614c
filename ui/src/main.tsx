// Entry script. The order matters: the identity service is set up as this module loads, then the
// repaint listener, then the root; the splash fades once the root has painted.
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { HashRouter } from 'react-router'
import '@/core/fonts'
import './index.css'
import '@/account/auth/firebase'
import { App } from '@/app/App'
import { AuthProvider } from '@/account/auth/AuthProvider'
import { SidebarProvider } from '@/core/SidebarContext'
import { installResizeRepaint } from '@/core/resizeRepaint'
import { ThemeProvider } from '@/core/ThemeContext'
import { refreshLanguageAvailability } from '@/runner/languages'

installResizeRepaint()
// the language table answers with its defaults until the toolchain probe is back
void refreshLanguageAvailability()

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <HashRouter>
      <ThemeProvider>
        <SidebarProvider>
          <AuthProvider>
            <App />
          </AuthProvider>
        </SidebarProvider>
      </ThemeProvider>
    </HashRouter>
  </StrictMode>,
)

requestAnimationFrame(() =>
  requestAnimationFrame(() => {
    const done = (window as { __quarnSplashDone?: () => void }).__quarnSplashDone
    if (typeof done === 'function') done()
  }),
)
