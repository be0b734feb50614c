// The pages' bridge to the native core: commands are POSTed to ipc://localhost/<name> with the JSON
// argument object as the body; events arrive as DOM events dispatched on window by the shell.

const IPC_BASE = 'ipc://localhost/'
const NATIVE_EVENT = '__quarn_native_event'

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}, _options?: unknown): Promise<T> {
  let response: Response
  try {
    response = await fetch(IPC_BASE + encodeURIComponent(cmd), { method: 'POST', body: JSON.stringify(args) })
  } catch (e) {
    throw e instanceof Error ? e.message : String(e)
  }
  const text = await response.text()
  if (!response.ok) throw text
  return (text.length ? JSON.parse(text) : null) as T
}

export interface Event<T> {
  event: string
  id: number
  payload: T
}
export type UnlistenFn = () => void

type Handler = (event: Event<unknown>) => void
const handlers = new Map<number, { event: string; handler: Handler }>()
let receiving = false

function receive(e: globalThis.Event) {
  const detail = (e as CustomEvent<{ event: string; id: number; payload: unknown }>).detail
  if (!detail) return
  const entry = handlers.get(detail.id)
  if (entry && entry.event === detail.event) entry.handler({ event: detail.event, id: detail.id, payload: detail.payload })
}

export async function listen<T>(event: string, handler: (event: Event<T>) => void): Promise<UnlistenFn> {
  if (!receiving) {
    window.addEventListener(NATIVE_EVENT, receive)
    receiving = true
  }
  const id = await invoke<number>('plugin:event|listen', { event })
  handlers.set(id, { event, handler: handler as Handler })
  return () => {
    handlers.delete(id)
    void invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => undefined)
  }
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null })
}
