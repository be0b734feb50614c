export {
  MarkdownImage,
  MarkdownLink,
  MarkdownView,
  markdownComponents,
  rehypeHighlightPlugin,
  rehypeKatex,
  remarkMath,
} from './MarkdownView'
export { CodeTabs } from './CodeTabs'
export { NoteCodeBlock } from './NoteCodeBlock'
export { PreBlock } from './PreBlock'
export { DiagramModal, DiagramViewport, MermaidBlock, ZoomToolbar } from './MermaidBlock'
export { isMermaidClass, languageLabel } from './languageLabel'
export { enhanceQuestionLabels, rehypeCodeTabs, remarkTabGroups } from './plugins'
export { resolveImageSrc } from './imageSrc'
export { rawHtmlPlugins, rawHtmlRemarkRehypeOptions, rawHtmlSchema, rawHtmlUrlTransform } from './rawHtml'
