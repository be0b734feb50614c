// How a feature hands its pages to the route table in app/: each page is a chunk fetched on first
// visit, and app/ puts its sign-in guard around the pages that need a signed-in user.

import type { ComponentType, LazyExoticComponent } from 'react'

export type PageChunk = LazyExoticComponent<ComponentType>

export interface PageRoute {
  path: string
  page: PageChunk
  /** Only a signed-in user sees the page; anyone else is sent to the login page. */
  signedIn: boolean
}
