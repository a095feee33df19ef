// The assistant's replies are data: they are shown as Markdown without raw HTML.
export function AssistantMarkdown({ content }: { content: string }) {
  return <div className="assistant-text assistant-markdown">{content}</div>;
}
