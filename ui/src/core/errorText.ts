/** The text of a failure as the pages show it: a thrown text as it stands, else the error's message. */
export const errorText = (error: unknown): string =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : String(error)
