/// <reference types="vite/client" />
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

// Every text a user reads goes through the dictionary, so that German (and any later language) is
// complete. This finds text written straight into components: JSX text and the attributes a user
// reads (title, placeholder, alt, aria-label), when they hold a word.
const SOURCES = import.meta.glob(['/src/**/*.tsx', '!/src/**/*.test.tsx'], { query: '?raw', import: 'default', eager: true }) as Record<
  string,
  string
>;

const READ_ATTRIBUTES = new Set(['title', 'placeholder', 'alt', 'aria-label', 'label']);

// Names and symbols that read the same in every language.
const SAME_IN_EVERY_LANGUAGE =
  /^(?:[\s\d%×✓✗·…:+\-–—/()|.,#*>]*|&gt;_|[A-Z]|px|H[1-3]|PDF|Code|OpenAI|Claude|Google|Ollama|Whisper|Claude Code|Aider|Lumivard|GitHub|Markdown|API|URL|Brindlewick)$/;

function literals(file: string, text: string): string[] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
  const found: string[] = [];
  const report = (node: ts.Node, value: string) => {
    const shown = value.replace(/\s+/g, ' ').trim();
    if (/\p{L}/u.test(shown) && !SAME_IN_EVERY_LANGUAGE.test(shown)) {
      const { line } = source.getLineAndCharacterOfPosition(node.getStart());
      found.push(`${file}:${line + 1}: ${shown}`);
    }
  };
  const visit = (node: ts.Node) => {
    if (ts.isJsxText(node)) report(node, node.text);
    if (ts.isJsxAttribute(node) && READ_ATTRIBUTES.has(node.name.getText()) && node.initializer) {
      const init = node.initializer;
      if (ts.isStringLiteral(init)) report(init, init.text);
      else if (ts.isJsxExpression(init) && init.expression && ts.isStringLiteralLike(init.expression)) report(init, init.expression.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

describe('texts a user reads', () => {
  it('come from the dictionary, not from the components', () => {
    const found = Object.entries(SOURCES).flatMap(([file, text]) => literals(file, text));
    expect(found).toEqual([]);
  });
});
