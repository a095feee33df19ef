// Lints the UI. Its main job is keeping the rooms in order: a room imports only from rooms below it,
// so the layers cannot run backwards. Each room is one folder of src/, lowest first:
//   lib < shell < project, markdown < agents < the views < app
// and testing/, which only tests may import.
import boundaries from 'eslint-plugin-boundaries';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const views = ['terminal', 'tasks', 'docs', 'assistant', 'settings'];

// Each room and the rooms below it that it may import (every room may import itself).
const below = {
  lib: [],
  shell: ['lib'],
  project: ['lib', 'shell'],
  markdown: ['lib', 'shell'],
  agents: ['lib', 'shell', 'project'],
  // A view knows the foundations, never another view or the app above it.
  ...Object.fromEntries(views.map((view) => [view, ['lib', 'shell', 'project', 'markdown', 'agents']])),
  app: ['lib', 'shell', 'project', 'markdown', 'agents', ...views],
  // Fakes and test servers stand in for any room.
  testing: ['lib', 'shell', 'project', 'markdown', 'agents', ...views, 'app'],
};

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { parser: tseslint.parser },
    plugins: { boundaries, 'react-hooks': reactHooks },
    settings: {
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.jsx'] } },
      'boundaries/elements': [
        ...Object.keys(below).map((room) => ({ type: room, pattern: `src/${room}` })),
        { type: 'entry', pattern: 'src/*.{ts,tsx}', mode: 'file' },
      ],
    },
    rules: {
      'boundaries/dependencies': [
        'error',
        {
          default: 'disallow',
          policies: [
            // Tests sit beside their code and may use testing/ wherever they are; production code may not
            // (the rule below).
            ...Object.entries(below).map(([room, rooms]) => ({
              from: { element: { type: room } },
              allow: { to: { element: { types: [room, ...rooms, 'testing'] } } },
            })),
            { from: { element: { type: 'entry' } }, allow: { to: { element: { types: ['lib', 'shell', 'app', 'entry'] } } } },
          ],
        },
      ],
      // Files outside every room would escape the rule above.
      'boundaries/no-unknown-files': 'error',
      'react-hooks/rules-of-hooks': 'error',
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/**/*.test.{ts,tsx}', 'src/testing/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['**/testing', '**/testing/*'], message: 'testing/ holds fakes for tests; production code may not import it.' },
          ],
        },
      ],
    },
  },
);
