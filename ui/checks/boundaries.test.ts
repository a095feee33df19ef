// @vitest-environment node
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

// Lints one import as if it stood in a file of the given room; returns the rule ids that fired.
async function lintImport(file: string, from: string): Promise<string[]> {
  const eslint = new ESLint({ cwd: new URL('..', import.meta.url).pathname });
  const [result] = await eslint.lintText(`import * as other from '${from}';\nexport const used = other;\n`, { filePath: file });
  return result.messages.map((message) => message.ruleId ?? message.message);
}

describe('import boundaries between the UI rooms', () => {
  it.each([
    ['src/lib/x.ts', '../shell/i18n'],
    ['src/shell/x.ts', '../app/AppShell'],
    ['src/shell/x.ts', '../terminal/TerminalWorkspace'],
    ['src/tasks/projectStore.ts', '../terminal/TerminalWorkspace'],
    ['src/terminal/x.ts', '../app/AppShell'],
    ['src/docs/x.ts', '../terminal/TerminalWorkspace'],
    ['src/terminal/x.ts', '../tasks/delegation'],
    ['src/assistant/x.ts', '../docs/DocsView'],
    ['src/docs/preview/x.ts', '../../tasks'],
  ])('refuses %s importing %s', async (file, from) => {
    expect(await lintImport(file, from)).toContain('boundaries/dependencies');
  });

  it.each([
    ['src/shell/x.ts', '../lib/commands'],
    ['src/terminal/x.ts', '../shell/i18n'],
    ['src/docs/x.ts', '../tasks'],
    ['src/tasks/delegation/x.ts', '../../terminal/agentCommands'],
    ['src/assistant/x.ts', '../docs/preview'],
    ['src/app/x.ts', '../terminal/TerminalWorkspace'],
    ['src/App.tsx', './app/AppShell'],
  ])('allows %s importing %s', async (file, from) => {
    expect(await lintImport(file, from)).toEqual([]);
  });
});
