// The library commands the command layer in core/lib does not wrap: one user's status of one
// question, and the direct write of a question document (content synchronisation normally writes
// them).

declare module '@/core/ipc' {
  interface Commands {
    db_get_progress: { args: { uid: string; slug: string }; result: string | null }
    db_upsert_question: {
      args: { slug: string; section: string; frontmatter: string; body: string; bodyHash: string; buildId: string }
      result: null
    }
  }
}

export {}
