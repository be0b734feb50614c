import { invoke } from './ipc'
import { useShortcuts } from './shortcuts'

export const MAIN_WINDOW = 'main'

/** F11 flips the fullscreen state of the window the page runs in; the key never reaches the web view. */
export async function toggleFullscreen(label: string = MAIN_WINDOW): Promise<void> {
  let fullscreen = false
  try {
    fullscreen = (await invoke('plugin:window|is_fullscreen', { label })) === true
  } catch {
    // unknown counts as windowed
  }
  try {
    await invoke('plugin:window|set_fullscreen', { label, value: !fullscreen })
  } catch {
    // nothing to tell the user
  }
}

export function useFullscreenKey(): void {
  useShortcuts([{ keys: 'F11', anyModifiers: true, run: () => void toggleFullscreen(), typing: true }])
}
