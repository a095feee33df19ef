import { describe, expect, it } from 'vitest';
import type { Item, Note, Phase } from '../project/types';
import { delegationLine, startAgentLine, type AgentProgram } from './agentLines';
import { buildItemPrompt, buildPhasePrompt, noteExcerpt, techStackSummary, type PromptContext } from './prompts';

const item = (fields: Partial<Item> & { id: string }): Item => ({
  title: fields.id,
  description: '',
  type: 'feature',
  priority: 'medium',
  tags: [],
  phase: 'p1',
  status: 'open',
  createdAt: '',
  updatedAt: '',
  ...fields,
});
const note = (id: string, title: string, content: string): Note => ({
  id,
  title,
  content,
  tags: [],
  category: 'notes',
  createdAt: '',
  updatedAt: '',
});
const phase: Phase = { id: 'p1', name: 'MVP', order: 0, description: '' };

const context = (overrides: Partial<PromptContext> = {}): PromptContext => ({
  projectName: 'Shop',
  projectPath: '/home/ann/shop',
  items: [],
  notes: [],
  techStack: '',
  language: 'en',
  ...overrides,
});

const START_PLAN =
  'Start in plan mode. Analyze the task, ask clarifying questions if needed, and propose an implementation plan before starting the implementation.';

describe('item prompt', () => {
  it('is the bare minimum for an item with nothing attached, in English for every language but German', () => {
    const expected = [
      'I am working on the project "Shop" (/home/ann/shop).',
      '',
      '## Task: Login',
      'Type: feature | Priority: Medium',
      '---',
      START_PLAN,
    ].join('\n');
    for (const language of ['en', 'fr', 'es', 'it', '']) {
      expect(buildItemPrompt(item({ id: 'a', title: 'Login' }), context({ language }))).toBe(expected);
    }
  });

  it('carries description, subtasks, linked notes and the tech stack in order', () => {
    const parent = item({
      id: 'a',
      title: "Don't log out",
      description: 'Keep the session.\nAlso on reload.',
      type: 'bug',
      priority: 'critical',
      linkedNoteIds: ['n2', 'gone', 'n1'],
    });
    const items = [
      parent,
      item({ id: 's1', title: 'Cookie', parentId: 'a', status: 'done' }),
      item({ id: 'x', title: 'Other' }),
      item({ id: 's2', title: 'Refresh token', parentId: 'a', status: 'in_progress', phase: 'p2' }),
    ];
    const notes = [note('n1', 'Auth', 'Tokens live 1h.'), note('n2', 'API', 'REST')];
    const prompt = buildItemPrompt(parent, context({ items, notes, techStack: '{\n  "docker": true\n}' }));
    expect(prompt).toBe(
      [
        'I am working on the project "Shop" (/home/ann/shop).',
        '',
        "## Task: Don't log out",
        'Type: bug | Priority: Critical',
        '',
        'Keep the session.\nAlso on reload.',
        '',
        '## Subtasks',
        '- [x] Cookie',
        '- [ ] Refresh token',
        '',
        '## Context from Knowledge Base',
        '### API',
        'REST',
        '',
        '### Auth',
        'Tokens live 1h.',
        '',
        '## Tech Stack',
        '{\n  "docker": true\n}',
        '',
        '---',
        START_PLAN,
      ].join('\n'),
    );
  });

  it('speaks German for "de", keeps types as stored and unknown priorities as stored', () => {
    const prompt = buildItemPrompt(item({ id: 'a', title: 'T', type: 'idea', priority: 'urgent' }), context({ language: 'de' }));
    expect(prompt.split('\n').slice(0, 4)).toEqual([
      'Ich arbeite am Projekt "Shop" (/home/ann/shop).',
      '',
      '## Aufgabe: T',
      'Typ: idea | Priorität: urgent',
    ]);
    expect(prompt.endsWith('bevor du mit der Implementierung beginnst.')).toBe(true);
  });
});

describe('phase prompt', () => {
  it('lists top-level items with marks, subtasks with boxes, notes once, and counts only items without parent', () => {
    const items = [
      item({ id: 'a', title: 'Cart', status: 'in_progress', linkedNoteIds: ['n1'] }),
      item({ id: 'b', title: 'Pay', status: 'done', priority: 'high', description: 'Stripe', linkedNoteIds: ['n1', 'n2'] }),
      item({ id: 'c', title: 'Ship' }),
      item({ id: 'a1', title: 'Badge', parentId: 'a', status: 'in_progress' }),
      item({ id: 'a2', title: 'Total', parentId: 'a', status: 'done', phase: 'p9' }),
      // A subtask whose parent is in another phase: not a top-level item of this phase's prompt.
      item({ id: 'z1', title: 'Orphan', parentId: 'elsewhere' }),
      item({ id: 'q', title: 'Other phase', phase: 'p2' }),
    ];
    const notes = [note('n1', 'Cart notes', 'x'.repeat(2500)), note('n2', 'Pay notes', 'y')];
    expect(buildPhasePrompt(phase, context({ items, notes }))).toBe(
      [
        'I am working on the project "Shop" (/home/ann/shop).',
        '',
        '## Phase: MVP',
        '3 tasks in this phase:',
        '',
        '### [~] Cart',
        'Type: feature | Priority: Medium',
        '  - [ ] Badge',
        '  - [x] Total',
        '',
        '### [x] Pay',
        'Type: feature | Priority: High',
        'Stripe',
        '',
        '### [ ] Ship',
        'Type: feature | Priority: Medium',
        '',
        '## Context from Knowledge Base',
        '### Cart notes',
        `${'x'.repeat(2000)}...`,
        '',
        '### Pay notes',
        'y',
        '',
        '---',
        'Start in plan mode. Analyze all tasks in this phase, ask clarifying questions if needed, and propose an implementation plan before starting the implementation.',
      ].join('\n'),
    );
  });

  it('of an empty phase in German', () => {
    expect(buildPhasePrompt(phase, context({ language: 'de', techStack: 'Node' }))).toBe(
      [
        'Ich arbeite am Projekt "Shop" (/home/ann/shop).',
        '',
        '## Phase: MVP',
        '0 Tasks in dieser Phase:',
        '',
        '## Tech-Stack',
        'Node',
        '',
        '---',
        'Starte im Planmodus. Analysiere alle Tasks dieser Phase, stelle Rückfragen falls nötig, und schlage einen Umsetzungsplan vor bevor du mit der Implementierung beginnst.',
      ].join('\n'),
    );
  });
});

describe('note excerpt', () => {
  it.each([
    ['short', 'abc', 'abc'],
    ['exactly the limit', 'a'.repeat(2000), 'a'.repeat(2000)],
    ['one over', 'a'.repeat(2001), `${'a'.repeat(2000)}...`],
    // Counted in UTF-16 units: 1999 letters and an emoji (two units) cut inside the emoji.
    ['astral', `${'a'.repeat(1999)}😀b`, `${'a'.repeat(1999)}\ud83d...`],
  ])('%s', (_, content, expected) => expect(noteExcerpt(content)).toBe(expected));
});

describe('tech-stack summary', () => {
  it.each([
    ['nothing detected', '{}', ''],
    ['only a path', '{"path":"/x"}', ''],
    ['not JSON', 'oops', 'oops'],
    ['empty text', '', ''],
    [
      'the detector report',
      '{"docker":true,"node":{"dependencies":{"react":"^19"},"name":"shop"}}',
      '{\n  "docker": true,\n  "node": {\n    "dependencies": {\n      "react": "^19"\n    },\n    "name": "shop"\n  }\n}',
    ],
    [
      'languages with dependencies or frameworks',
      '{"languages":[{"name":"TS","dependencies":["react","vite"]},{"name":"Rust","frameworks":["axum"]},"Go",{"name":"C"}]}',
      'TS (react, vite), Rust (axum), Go, C',
    ],
    ['an empty languages list falls back to the object', '{"languages":[]}', '{\n  "languages": []\n}'],
  ])('%s', (_, detected, expected) => expect(techStackSummary(detected)).toBe(expected));
});

describe('agent command lines', () => {
  it.each([
    [
      'Aider on a local model, with quotes in the path',
      delegationLine('aider', 'P', 'qwen3', "/home/ann/it's mine", ''),
      `cd '/home/ann/it'\\''s mine' && OLLAMA_API_BASE='http://localhost:11434' aider --model 'ollama_chat/qwen3' --yes-always --message 'P'`,
    ],
    ['Aider without a model', delegationLine('aider', 'P', '', '/p q', 'http://gpu:11434'), `cd '/p q' && aider --message 'P'`],
    [
      'Claude Code on a local model keeps an empty address empty',
      delegationLine('claude', 'P', 'qwen3', '/p', ''),
      `cd '/p' && ANTHROPIC_BASE_URL='' ANTHROPIC_AUTH_TOKEN='ollama' ANTHROPIC_MODEL='qwen3' claude 'P'`,
    ],
    ['Claude Code without a model', delegationLine('claude', 'P', '', '/p', 'http://h'), `cd '/p' && claude 'P'`],
    ['a folder with a line break is refused', delegationLine('claude', 'P', '', '/p\nrm -rf ~', ''), { refused: 'folder' }],
    ['a model with ESC is refused', delegationLine('aider', 'P', 'm\x1b[201~', '/p', ''), { refused: 'model' }],
    [
      'start Aider with a model',
      startAgentLine('aider', 'qwen3', "/a'b", 'http://x'),
      `cd '/a'\\''b' && aider --model 'ollama_chat/qwen3'`,
    ],
    ['start Aider without a model', startAgentLine('aider', '', '/p', ''), `cd '/p' && aider`],
    ['start Aider without a project', startAgentLine('aider', '', null, ''), 'aider'],
    [
      'start Claude Code with a model',
      startAgentLine('claude-code', 'm', '/p', 'http://h'),
      `ANTHROPIC_BASE_URL='http://h' ANTHROPIC_AUTH_TOKEN='ollama' ANTHROPIC_MODEL='m' claude`,
    ],
    ['start Claude Code without a model', startAgentLine('claude-code', '', '/p', ''), 'claude'],
  ])('%s', (_, line, expected) => expect(line).toEqual(expected));
});

describe('a hostile prompt reaches the agent as one argument, through a real shell', () => {
  const ESC = '\x1b';
  // [what, prompt, what the agent receives]
  const prompts: [string, string, string][] = [
    ['quotes', `It's "done" '' '`, `It's "done" '' '`],
    [
      'command substitution and backticks',
      'a $(touch pwned) `touch pwned` $HOME ${PATH} \\ \\n',
      'a $(touch pwned) `touch pwned` $HOME ${PATH} \\ \\n',
    ],
    ['lines that a shell would run', 'Fix it\ntouch pwned\n\n; rm -rf pwned &\n', 'Fix it\ntouch pwned\n\n; rm -rf pwned &\n'],
    ['CRLF and CR become line feeds', 'a\r\ntouch pwned\rb', 'a\ntouch pwned\nb'],
    ['tabs become spaces', 'a\tb\t\tc', 'a b  c'],
    ['ESC and the end of a paste are taken out', `x${ESC}[201~touch pwned\r${ESC}[31my${ESC}`, 'x[201~touch pwned\n[31my'],
    ['keys the terminal acts on are taken out', 'a\x15b\x03c\x04d\x7fe\x00f\x9bg', 'abcdefg'],
    ['history events', 'wow!! !$ !-1 !touch', 'wow!! !$ !-1 !touch'],
    ['unicode', 'Prüfe „das“ — 日本語 ✓ 🎉', 'Prüfe „das“ — 日本語 ✓ 🎉'],
  ];
  const modes: [string, AgentProgram, string, string[], string[]][] = [
    // [agent and model, program, model, arguments before the prompt, environment the agent sees]
    ['Claude Code', 'claude', '', [], ['ANTHROPIC_MODEL=']],
    ['Claude Code on a local model', 'claude', 'qwen3', [], ['ANTHROPIC_MODEL=qwen3']],
    ['Aider', 'aider', '', ['--message'], ['OLLAMA_API_BASE=']],
    [
      'Aider on a local model',
      'aider',
      'qwen3',
      ['--model', 'ollama_chat/qwen3', '--yes-always', '--message'],
      ['OLLAMA_API_BASE=http://localhost:11434'],
    ],
  ];

  // Node's own modules, typed here: the UI's types do not include Node's.
  type Node = {
    childProcess: { execFileSync(file: string, args: string[], options: object): string };
    fs: {
      mkdtempSync(prefix: string): string;
      writeFileSync(path: string, text: string, options: object): void;
      existsSync(path: string): boolean;
      rmSync(path: string, options: object): void;
    };
    os: { tmpdir(): string };
  };
  const node = async (): Promise<Node> => {
    const load = (name: string) => import(/* @vite-ignore */ name);
    const [childProcess, fs, os] = await Promise.all(['node:child_process', 'node:fs', 'node:os'].map(load));
    return { childProcess, fs, os } as Node;
  };

  it.each(modes)('%s', async (_, agent, model, before, environment) => {
    const { childProcess, fs, os } = await node();
    const dir = fs.mkdtempSync(`${os.tmpdir()}/bw-agent-line-`);
    try {
      // Stand-ins for the agents: each prints its arguments and what it was given in its environment,
      // NUL after each.
      for (const name of ['claude', 'aider']) {
        fs.writeFileSync(
          `${dir}/${name}`,
          '#!/bin/sh\nprintf \'%s\\0\' "ANTHROPIC_MODEL=$ANTHROPIC_MODEL" "OLLAMA_API_BASE=$OLLAMA_API_BASE" "$@"\n',
          { mode: 0o755 },
        );
      }
      for (const shell of ['sh', 'bash']) {
        for (const [what, prompt, received] of prompts) {
          const line = delegationLine(agent, prompt, model, dir, '');
          if (typeof line !== 'string') throw new Error(`refused: ${line.refused}`);
          const out = childProcess.execFileSync(shell, ['-c', line], {
            encoding: 'utf8',
            env: { PATH: `${dir}:/usr/bin:/bin`, HOME: dir },
            cwd: dir,
          });
          const [claudeModel, ollamaBase, ...args] = out.split('\0').slice(0, -1);
          const seen = agent === 'claude' ? claudeModel : ollamaBase;
          expect([seen, ...args], `${shell}: ${what}`).toEqual([...environment, ...before, received]);
          expect(fs.existsSync(`${dir}/pwned`), `${shell}: ${what}`).toBe(false);
        }
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
