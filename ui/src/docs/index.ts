export { DocsView, type DocsViewProps } from './DocsView';
