// The pages' bridge to the native core: commands are POSTed to ipc://localhost/<name> with the JSON
// argument object as the body; events arrive as DOM events dispatched on window by the shell.

const IPC_BASE = 'ipc://localhost/'
const NATIVE_EVENT = '__quarn_native_event'

/** The argument object of a command that reads none. */
export type NoArgs = Record<string, never>

/**
 * The native command table as the pages call it: command name → its argument object (camelCase keys)
 * and its answer. This declaration holds the shell's own commands; every other owner adds the rows it
 * calls beside its code, by declaration merging:
 *
 *   declare module '@/core/ipc' {
 *     interface Commands {
 *       updater_check: { args: { channel: string }; result: UpdateInfo | null }
 *     }
 *   }
 *
 * so that `invoke` of a name nobody declared, or with an argument key the row does not list, does
 * not compile.
 */
export interface Commands {
  greet: { args: { name: string }; result: string }
  /** Fails outside a window's own web view; pages fall back to the browser's print. */
  print_page: { args: NoArgs; result: null }
  'plugin:app|version': { args: NoArgs; result: string }
  'plugin:app|name': { args: NoArgs; result: string }
  'plugin:app|identifier': { args: NoArgs; result: string }
  /** `label` defaults to the caller's window. */
  'plugin:window|is_fullscreen': { args: { label?: string }; result: boolean }
  'plugin:window|set_fullscreen': { args: { label?: string; value: boolean }; result: null }
  /** Answers the listener's id, which `unlisten` takes back. */
  'plugin:event|listen': { args: { event: string }; result: number }
  'plugin:event|unlisten': { args: { event: string; eventId: number }; result: null }
  'plugin:event|emit': { args: { event: string; payload: unknown }; result: null }
  /** Only http(s), mailto and tel addresses; the system's default handler opens them. */
  'plugin:opener|open_url': { args: { url: string }; result: null }
}

export type CommandName = keyof Commands
export type CommandArgs<K extends CommandName> = Commands[K]['args']
export type CommandResult<K extends CommandName> = Commands[K]['result']

// Commands sent and not yet answered, by the order they were sent in. When the window closes, the
// shell waits for those sent since the page was asked to close (see commandsSettled): a command sent
// from "beforeunload", such as the write of an unsaved note, can otherwise reach the shell after the
// page has agreed to close, by then too late. Commands already running before are not waited for.
const inFlight = new Map<Promise<unknown>, number>()
let sent = 0
let askedToCloseFrom = 0
const SETTLED_HOOK = '__quarn_commands_settled'

/** Resolves once every command sent since the last "beforeunload" has been answered (or has failed). */
export function commandsSettled(): Promise<void> {
  const since = [...inFlight].filter(([, order]) => order >= askedToCloseFrom).map(([call]) => call)
  return Promise.allSettled(since).then(() => undefined)
}
if (typeof window !== 'undefined') {
  Object.assign(window, { [SETTLED_HOOK]: commandsSettled })
  // registered when the bridge loads, before any page's own listener, and in the capture phase, so
  // that it runs before the listeners that send their last commands
  window.addEventListener('beforeunload', () => (askedToCloseFrom = sent), { capture: true })
}

/** Resolves with the command's JSON answer; rejects with its error text. */
export function invoke<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  const call = send(cmd, args)
  inFlight.set(call, sent++)
  const done = () => inFlight.delete(call)
  call.then(done, done)
  return call
}

async function send<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  let response: Response
  try {
    response = await fetch(IPC_BASE + encodeURIComponent(cmd), { method: 'POST', body: JSON.stringify(args) })
  } catch (e) {
    throw e instanceof Error ? e.message : String(e)
  }
  const text = await response.text()
  if (!response.ok) throw text
  return (text.length ? JSON.parse(text) : null) as CommandResult<K>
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
  if (entry && entry.event === detail.event)
    entry.handler({ event: detail.event, id: detail.id, payload: detail.payload })
}

export async function listen<T>(event: string, handler: (event: Event<T>) => void): Promise<UnlistenFn> {
  if (!receiving) {
    window.addEventListener(NATIVE_EVENT, receive)
    receiving = true
  }
  const id = await invoke('plugin:event|listen', { event })
  handlers.set(id, { event, handler: handler as Handler })
  return () => {
    handlers.delete(id)
    void invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => undefined)
  }
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null })
}
