// The first page of a signed-out start is the login page, whose chunk the entry script asks for only
// once it has been evaluated. The document names that chunk and the shared chunks it imports as
// module preloads, so they arrive while the entry script is still being fetched and parsed: when the
// entry asks for the page, it is there. Used by the page build (vite.config.ts).

/** What the build knows of one output chunk. */
export interface BuiltChunk {
  type: 'chunk' | 'asset'
  fileName: string
  facadeModuleId?: string | null
  isEntry?: boolean
  imports?: string[]
}

/** The files to preload for the chunk whose module path ends in `module`: the chunk, then what it imports. */
export function pagePreloads(bundle: Record<string, BuiltChunk>, module: string): string[] {
  const chunks = Object.values(bundle).filter((c) => c.type === 'chunk')
  const page = chunks.find((c) => c.facadeModuleId?.endsWith(module))
  if (!page) return []
  const entries = new Set(chunks.filter((c) => c.isEntry).map((c) => c.fileName))
  return [page.fileName, ...(page.imports ?? []).filter((file) => !entries.has(file))]
}
