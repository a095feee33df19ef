// Lints the UI. Its main job is keeping the rooms in order: a room imports only from rooms below
// it (lib < shell < the project store < the views < app), so the layers cannot run backwards again.
import boundaries from 'eslint-plugin-boundaries';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const views = ['terminal', 'tasks', 'docs', 'assistant', 'settings'];

// The project store sits in tasks/ but is every view's source of project data, so its modules form a
// room of their own below the views. Files added to tasks/ later belong to the Tasks view.
const projectStore = ['index', 'projectStore', 'projectList', 'projectFiles', 'projectEdits', 'useProjectStore', 'types', 'merge', 'dataOps', 'projectDocument', 'ids', 'fakeProjectHost'];

const foundations = ['lib', 'shell', 'project', 'agent-commands', 'markdown-preview'];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { parser: tseslint.parser },
    plugins: { boundaries, 'react-hooks': reactHooks },
    settings: {
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.jsx'] } },
      'boundaries/elements': [
        { type: 'lib', pattern: 'src/lib' },
        { type: 'shell', pattern: 'src/shell' },
        { type: 'project', pattern: `src/tasks/{${projectStore.join(',')}}.ts`, mode: 'file' },
        // Pure command lines of the coding agents and the one check of text typed into a terminal: the
        // terminal's command bar and delegation share them.
        { type: 'agent-commands', pattern: 'src/terminal/{agentCommands,safeTyping}.ts', mode: 'file' },
        // The Markdown preview renders docs, task descriptions and the assistant's replies alike.
        { type: 'markdown-preview', pattern: 'src/docs/preview' },
        ...views.map((view) => ({ type: view, pattern: `src/${view}` })),
        { type: 'app', pattern: 'src/app' },
        { type: 'entry', pattern: 'src/*.{ts,tsx}', mode: 'file' },
      ],
    },
    rules: {
      'boundaries/dependencies': [
        'error',
        {
          default: 'disallow',
          policies: [
            { from: { element: { type: 'lib' } }, allow: { to: { element: { type: 'lib' } } } },
            { from: { element: { type: 'shell' } }, allow: { to: { element: { types: ['lib', 'shell'] } } } },
            { from: { element: { type: 'project' } }, allow: { to: { element: { types: ['lib', 'shell', 'project'] } } } },
            { from: { element: { type: 'agent-commands' } }, allow: { to: { element: { types: ['lib', 'shell', 'agent-commands'] } } } },
            { from: { element: { type: 'markdown-preview' } }, allow: { to: { element: { types: ['lib', 'shell', 'markdown-preview'] } } } },
            // A view knows itself and what lies below the views, never another view or the app above it.
            ...views.map((view) => ({
              from: { element: { type: view } },
              allow: { to: { element: { types: [...foundations, view] } } },
            })),
            { from: { element: { type: 'app' } }, allow: { to: { element: { types: [...foundations, ...views, 'app'] } } } },
            { from: { element: { type: 'entry' } }, allow: { to: { element: { types: ['lib', 'shell', 'app', 'entry'] } } } },
          ],
        },
      ],
      // Files outside every room would escape the rule above.
      'boundaries/no-unknown-files': 'error',
      'react-hooks/rules-of-hooks': 'error',
    },
  },
);
