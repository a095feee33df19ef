import { describe, expect, it } from 'vitest';
import { helpText, OLLAMA_AUTH_TOKEN, planSubmit, shellQuote, suggestionsFor } from './agentCommands';

describe('shell quoting', () => {
  it.each([
    ['plain', "'plain'"],
    ['', "''"],
    ["Bob's Projekt", "'Bob'\\''s Projekt'"],
    ["''", "''\\'''\\'''"],
    ['a "b" $HOME `x` \\ ;|&', '\'a "b" $HOME `x` \\ ;|&\''],
  ])('%s → %s', (text, quoted) => {
    expect(shellQuote(text)).toBe(quoted);
  });
});

describe('submitting the command bar', () => {
  const project = "/Users/ann/Bob's App";
  const cd = "cd '/Users/ann/Bob'\\''s App' && ";
  it.each<[string, string, { cwd?: string; model?: string; ollamaUrl?: string }, string | null]>([
    ['/aider, no project, no model', '/aider', {}, 'aider\r'],
    ['/claude, no project, no model', '/claude', { model: '' }, 'claude\r'],
    ['/claude in a project', ' /claude ', { cwd: project }, `${cd}claude\r`],
    [
      '/claude with a model and no address',
      '/claude',
      { cwd: project, model: 'qwen3-coder:30b', ollamaUrl: '' },
      `${cd}ANTHROPIC_BASE_URL='http://localhost:11434' ANTHROPIC_AUTH_TOKEN='${OLLAMA_AUTH_TOKEN}' ` +
        "ANTHROPIC_MODEL='qwen3-coder:30b' claude\r",
    ],
    [
      '/aider with a model and an address',
      '/aider',
      { model: "o'ne", ollamaUrl: 'http://gpu-box:11434/' },
      "OLLAMA_API_BASE='http://gpu-box:11434/' aider --model 'ollama_chat/o'\\''ne'\r",
    ],
    ['other text without the blanks around it', '  ls -la  ', { cwd: project }, 'ls -la\r'],
    ['two lines stay two lines', 'echo a\necho b', {}, 'echo a\necho b\r'],
    ['white space only', ' \n\t ', {}, null],
    ['an unknown shortcut is a command', '/claudex', {}, '/claudex\r'],
  ])('%s', (_what, text, context, expected) => {
    const plan = planSubmit(text, context);
    expect(plan && 'send' in plan ? plan.send : null).toBe(expected);
  });

  it.each<[string, string, { cwd?: string; model?: string; ollamaUrl?: string }, unknown]>([
    ['a folder with Ctrl-U and a carriage return', '/claude', { cwd: '/tmp/x\x15touch /tmp/p\r' }, { refused: 'folder', code: 'U+0015' }],
    ['a model with a carriage return', '/aider', { model: 'llama3\rid' }, { refused: 'model', code: 'U+000D' }],
    ['an Ollama address with ESC', '/claude', { model: 'm', ollamaUrl: 'http://h\x1b[201~' }, { refused: 'ollamaUrl', code: 'U+001B' }],
    ['an address that is not used is not checked', '/aider', { ollamaUrl: 'x\ry' }, { send: 'aider\r' }],
    ['a folder with non-ASCII letters', '/claude', { cwd: '/home/jörg/Übung' }, { send: "cd '/home/jörg/Übung' && claude\r" }],
  ])('refuses a control character in a value of the agent line: %s', (_what, text, context, expected) => {
    expect(planSubmit(text, context)).toEqual(expected);
  });

  it('the placeholder token is one six-letter lowercase word', () => {
    expect(OLLAMA_AUTH_TOKEN).toMatch(/^[a-z]{6}$/);
  });

  it('/help asks the shell for an empty line and shows the help text', () => {
    expect(planSubmit('/help', { model: 'llama3' })).toEqual({ send: 'echo ""\r', show: helpText('llama3') });
  });
});

describe('help text', () => {
  it('is exactly the seven lines, with the model after the agents', () => {
    expect(helpText('llama3')).toBe(
      '\r\n\x1b[1;35m  Brindlewick Commands\x1b[0m\r\n\r\n' +
        '  \x1b[36m/claude\x1b[0m   Start Claude Code (llama3)\r\n' +
        '  \x1b[36m/aider\x1b[0m    Start Aider (llama3)\r\n' +
        '  \x1b[36m/help\x1b[0m     Show this help\r\n',
    );
    expect(helpText('')).toContain('Start Claude Code\r\n');
    expect(helpText(undefined).split('\r\n')).toHaveLength(7);
  });
});

describe('suggestions', () => {
  const commands = (text: string, model = '') => suggestionsFor(text, model).map((s) => s.command);
  it.each([
    ['/', ['/claude', '/aider', '/help']],
    ['/c', ['/claude']],
    ['/a', ['/aider']],
    ['/claude', ['/claude']],
    ['/C', []],
    [' /c', []],
    ['/claude no', []],
    ['/claude n', []],
    ['ls', []],
    ['', []],
  ])('%j lists %j', (text, expected) => {
    expect(commands(text)).toEqual(expected);
  });

  it('describes the agents with the model when one is set', () => {
    expect(suggestionsFor('/', 'qwen')).toEqual([
      { command: '/claude', description: 'Claude Code + qwen' },
      { command: '/aider', description: 'Aider + qwen' },
      { command: '/help', description: 'Show available commands' },
    ]);
    expect(suggestionsFor('/', '').map((s) => s.description)).toEqual(['Claude Code', 'Aider', 'Show available commands']);
  });
});
