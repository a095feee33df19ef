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
    ['src/project/projectStore.ts', '../terminal/TerminalWorkspace'],
    ['src/project/x.ts', '../agents'],
    ['src/markdown/x.ts', '../project'],
    ['src/agents/x.ts', '../tasks/board/TasksView'],
    ['src/terminal/x.ts', '../app/AppShell'],
    // A view never imports another view: what it needs of one comes from the app.
    ['src/docs/x.ts', '../terminal/TerminalWorkspace'],
    ['src/assistant/x.ts', '../docs/DocsView'],
    ['src/tasks/board/x.ts', '../../settings'],
  ])('refuses %s importing %s', async (file, from) => {
    expect(await lintImport(file, from)).toContain('boundaries/dependencies');
  });

  it.each([
    ['src/terminal/TerminalPane.tsx', '../testing/fakeHost'],
    ['src/project/projectStore.ts', '../testing/fakeProjectHost'],
    ['src/app/x.ts', '../testing'],
  ])('refuses production code %s importing %s', async (file, from) => {
    expect(await lintImport(file, from)).toContain('no-restricted-imports');
  });

  it.each([
    ['src/shell/x.ts', '../lib/commands'],
    ['src/terminal/x.ts', '../shell/i18n'],
    ['src/docs/x.ts', '../project'],
    ['src/agents/x.ts', '../project'],
    ['src/tasks/board/x.ts', '../../agents'],
    ['src/assistant/x.ts', '../markdown'],
    ['src/terminal/x.test.ts', '../testing/fakeHost'],
    ['src/app/x.ts', '../terminal/TerminalWorkspace'],
    ['src/App.tsx', './app/AppShell'],
  ])('allows %s importing %s', async (file, from) => {
    expect(await lintImport(file, from)).toEqual([]);
  });
});
