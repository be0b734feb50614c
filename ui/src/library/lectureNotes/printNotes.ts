// Printing the shown notes: a copy of them under a small header is put into a print root that the
// print style sheet shows alone; the page is put back when printing ends, or after a minute at the
// latest, since not every print path reports its end.

import { printPage } from '@/core/printPage'

export const PRINT_RESTORE_MS = 60_000
const DIAGRAM_WAIT_MS = 3_000
const DIAGRAM_POLL_MS = 100

async function diagramsDrawn(target: Element) {
  const until = Date.now() + DIAGRAM_WAIT_MS
  while (target.querySelector('.quarn-mermaid-loading') && Date.now() < until)
    await new Promise((go) => setTimeout(go, DIAGRAM_POLL_MS))
}

function today(): string {
  const d = new Date()
  const two = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
}

export interface PrintOptions {
  title: string
  subject: string
}

/** Resolves once the page is back to normal. */
export async function printNotes(target: Element, { title, subject }: PrintOptions): Promise<void> {
  const root = document.documentElement
  const dark = root.getAttribute('data-theme') === 'dark'
  await diagramsDrawn(target)

  document.getElementById('quarn-print-root')?.remove()
  const printRoot = document.createElement('div')
  printRoot.id = 'quarn-print-root'
  const header = document.createElement('div')
  header.className = 'quarn-print-header'
  const heading = document.createElement('h1')
  heading.textContent = title
  const line = document.createElement('div')
  line.textContent = [subject, today()].filter(Boolean).join('  ·  ')
  header.append(heading, line)
  printRoot.append(header, target.cloneNode(true))
  document.body.appendChild(printRoot)
  document.body.classList.add('quarn-printing')
  if (dark) root.classList.add('print-dark')

  await new Promise<void>((done) => {
    let undone = false
    const undo = () => {
      if (undone) return
      undone = true
      clearTimeout(timer)
      window.removeEventListener('afterprint', undo)
      printRoot.remove()
      document.body.classList.remove('quarn-printing')
      root.classList.remove('print-dark')
      done()
    }
    const timer = setTimeout(undo, PRINT_RESTORE_MS)
    window.addEventListener('afterprint', undo)
    requestAnimationFrame(() => void printPage())
  })
}
