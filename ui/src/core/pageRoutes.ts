// How a feature hands its pages to the route table in app/: each page is a chunk fetched on first
// visit, and app/ puts its sign-in guard around the pages that need a signed-in user.

import { lazy, type ComponentType, type LazyExoticComponent } from 'react'

export type PageChunk = LazyExoticComponent<ComponentType>

export interface PageRoute {
  path: string
  page: PageChunk
  /** Only a signed-in user sees the page; anyone else is sent to the login page. */
  signedIn: boolean
}

type PageModule = { default: ComponentType }

/** A page chunk whose module can be fetched ahead of its first visit. */
export type PreloadablePage = PageChunk & { preload: () => Promise<void> }

/**
 * A page chunk that `preload` fetches ahead. Once the module is there, the page draws in the same
 * pass that first shows it; a plain lazy page suspends for one more pass even when its module is
 * already loaded. A failed fetch is tried again by the next preload or visit.
 */
export function preloadablePage(load: () => Promise<PageModule>): PreloadablePage {
  let loaded: PageModule | null = null
  let loading: Promise<PageModule> | null = null
  const fetchModule = () => {
    loading ??= load().then(
      (module) => (loaded = module),
      (e: unknown) => {
        loading = null
        throw e
      },
    )
    return loading
  }
  // a thenable that answers at once: the lazy wrapper then takes the module without suspending
  const ready = (module: PageModule) =>
    ({ then: (resolve: (m: PageModule) => void) => resolve(module) }) as unknown as Promise<PageModule>
  const page = lazy(() => (loaded ? ready(loaded) : fetchModule())) as PreloadablePage
  page.preload = () => fetchModule().then(() => undefined)
  return page
}
