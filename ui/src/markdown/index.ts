export { MarkdownPreview, type MarkdownPreviewProps } from './MarkdownPreview';
