// Printing of the current page: the shell's own print operation, or the browser's print where the
// shell is absent or refuses. Pages mark what to print with the print classes of the main style sheet
// before calling it.

import { FileText, Undo2 } from 'lucide-react'
import { invoke } from './ipc'

export async function printPage(): Promise<void> {
  try {
    await invoke('print_page', {})
  } catch {
    window.print()
  }
}

export const PrintIcon = FileText
export const UndoIcon = Undo2
