// How the notes pages open addresses outside the app. The features that own separate windows and
// the system browser sit above notes, so the app fills this seam; without it an outside link goes
// to the system browser.

import { createContext, useContext, type ReactNode } from 'react'
import { invoke } from '@/core/ipc'

export interface OutsideLinks {
  /** An http(s) address, in a separate app window. */
  openWindow: (url: string) => Promise<void> | void
  /** A mailto:, tel: or other address for the system's own handler. */
  openInBrowser: (url: string) => Promise<void> | void
}

async function systemBrowser(url: string): Promise<void> {
  try {
    await invoke('plugin:opener|open_url', { url })
  } catch (err) {
    console.warn('[notes] could not open the link:', err)
  }
}

const fallback: OutsideLinks = { openWindow: systemBrowser, openInBrowser: systemBrowser }

const OutsideLinksContext = createContext<OutsideLinks>(fallback)

export function OutsideLinksProvider({ links, children }: { links: OutsideLinks; children: ReactNode }) {
  return <OutsideLinksContext.Provider value={links}>{children}</OutsideLinksContext.Provider>
}

export function useOutsideLinks(): OutsideLinks {
  return useContext(OutsideLinksContext)
}
