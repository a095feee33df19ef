import { MarkdownPreview } from '../markdown';

// The assistant's replies are data: Markdown without raw HTML, and no project files in place.
export function AssistantMarkdown({ content }: { content: string }) {
  return <MarkdownPreview content={content} className="assistant-markdown" projectPath={null} />;
}
