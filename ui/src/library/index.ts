// What other features may use of the study library: the front matter of question documents.
export { normalizeQuestionMeta, parseFrontmatter, parseMetaValue } from './frontmatter'
export type { Meta, MetaValue, QuestionMeta } from './frontmatter'
