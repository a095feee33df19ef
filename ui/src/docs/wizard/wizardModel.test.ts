import { describe, expect, it } from 'vitest';
import { detectedSelection, generateDocuments, mergeSelection, toggleOption, type TechSelection } from './wizardModel';

const lines = (...all: string[]) => `${all.join('\n')}\n`;
const fence = '```';

describe('generated documents', () => {
  it('for a cli tool without any technology: overview, architecture and setup guide', () => {
    const docs = generateDocuments({ projectType: 'cli', selection: [], notes: '' }, 'en');
    expect(docs).toEqual([
      {
        title: 'Project Overview',
        category: 'overview',
        content: lines(
          '# Project Overview',
          '',
          '## Project Type',
          'cli',
          '',
          '## Tech Stack',
          'Not defined yet',
          '',
          '## Description',
          'TODO: Add project description',
          '',
          '## Goal',
          'TODO: What should the project achieve?',
          '',
          '## Target Audience',
          'TODO: Who uses the project?',
        ),
      },
      {
        title: 'Architecture',
        category: 'architecture',
        content: lines(
          '# Architecture',
          '',
          '## Overview',
          'TODO: Describe architecture',
          '',
          '## Directory Structure',
          fence,
          'TODO: Document directory structure',
          fence,
          '',
          '## Data Flow',
          'TODO: How does data flow through the system?',
        ),
      },
      {
        title: 'Setup Guide',
        category: 'guides',
        content: lines(
          '# Setup Guide',
          '',
          '## Prerequisites',
          '- TODO',
          '',
          '## Installation',
          `${fence}bash`,
          '# Clone repository',
          'git clone <URL>',
          'cd <project>',
          '',
          '# Install dependencies',
          'npm install',
          fence,
          '',
          '## Development',
          `${fence}bash`,
          'npm run dev',
          fence,
          '',
          '## Environment Variables',
          fence,
          'TODO: Document .env.example variables',
          fence,
        ),
      },
    ]);
  });

  const fullstack: TechSelection = [
    ['frontend', ['react']],
    ['database', ['postgres']],
    ['backend', ['express']],
    ['auth', ['clerk', 'lucia']],
  ];

  it('for a full-stack project: features and REST API pages; deployment only with a cicd choice', () => {
    const without = generateDocuments({ projectType: 'fullstack', selection: fullstack, notes: 'A shop.' }, 'en');
    expect(without.map((d) => [d.title, d.category])).toEqual([
      ['Project Overview', 'overview'],
      ['Architecture', 'architecture'],
      ['Setup Guide', 'guides'],
      ['Features', 'features'],
      ['API Documentation', 'integrations'],
    ]);
    const [overview, architecture, setup, features, api] = without;
    expect(overview.content).toContain('## Tech Stack\nreact, postgres, express, clerk, lucia\n\n## Description\nA shop.\n\n');
    // The summary follows the fixed order frontend, backend, database, api, styling.
    expect(architecture.content).toContain('## Overview\n**Frontend:** react\n**Backend:** express\n**Database:** postgres\n\n');
    expect(setup.content).toContain('## Prerequisites\n- Node.js >= 18\n\n');
    expect(features.content).toBe(
      lines(
        '# Features',
        '',
        '## Planned Features',
        '',
        '### MVP',
        '- [ ] TODO: Core feature 1',
        '- [ ] TODO: Core feature 2',
        '- [ ] TODO: Core feature 3',
        '',
        '### Phase 2',
        '- [ ] TODO: Expansion 1',
        '- [ ] TODO: Expansion 2',
        '',
        '## UI/UX',
        'TODO: Design decisions and wireframes',
      ),
    );
    expect(api.content).toBe(
      lines(
        '# API Documentation',
        '',
        '## Endpoints',
        '',
        '### REST Endpoints',
        '',
        '| Method | Path | Description |',
        '|---------|------|-------------|',
        '| GET | /api/... | TODO |',
        '| POST | /api/... | TODO |',
        '',
        '## Authentication',
        'Uses: clerk, lucia',
      ),
    );

    const withCicd = generateDocuments(
      { projectType: 'fullstack', selection: [...fullstack, ['cicd', ['docker', 'vercel']]], notes: '' },
      'en',
    );
    expect(withCicd).toHaveLength(6);
    expect(withCicd[5]).toEqual({
      title: 'Deployment',
      category: 'guides',
      content: lines(
        '# Deployment',
        '',
        '## Platform',
        'docker, vercel',
        '',
        '## Build',
        `${fence}bash`,
        'npm run build',
        fence,
        '',
        '## Pipeline',
        'TODO: Describe CI/CD pipeline',
        '',
        '## Environments',
        '- **Development:** TODO',
        '- **Staging:** TODO',
        '- **Production:** TODO',
      ),
    });
    expect(withCicd[2].content).toContain('## Prerequisites\n- Node.js >= 18\n- Docker\n\n');
  });

  it('with graphql for an api project: the schema block instead of the table, and no auth choice', () => {
    const docs = generateDocuments({ projectType: 'api', selection: [['api', ['rest', 'graphql']]], notes: '' }, 'en');
    expect(docs.map((d) => d.title)).toEqual(['Project Overview', 'Architecture', 'Setup Guide', 'API Documentation']);
    expect(docs[3].content).toBe(
      lines(
        '# API Documentation',
        '',
        '## Endpoints',
        '',
        '### GraphQL Schema',
        '',
        `${fence}graphql`,
        'type Query {',
        '  TODO',
        '}',
        fence,
        '',
        '## Authentication',
        'TODO: Define auth strategy',
      ),
    );
  });

  it('an api option alone gives the API page for a library', () => {
    const docs = generateDocuments({ projectType: 'library', selection: [['api', ['trpc']]], notes: '' }, 'en');
    expect(docs.map((d) => d.title)).toContain('API Documentation');
    expect(generateDocuments({ projectType: 'library', selection: [['api', []]], notes: '' }, 'en')).toHaveLength(3);
  });

  it('with rust as backend: cargo commands and the rustup prerequisite', () => {
    const docs = generateDocuments(
      {
        projectType: 'cli',
        selection: [
          ['backend', ['rust', 'python']],
          ['3d', ['webgpu']],
        ],
        notes: '',
      },
      'en',
    );
    expect(docs[2].content).toContain('## Prerequisites\n- Rust (via rustup)\n- Python >= 3.10\n\n');
    expect(docs[2].content).toContain('# Install dependencies\ncargo build\n```');
    expect(docs[2].content).toContain('## Development\n```bash\ncargo run\n```');
    expect(docs[0].content).toContain('## Tech Stack\nrust, python, webgpu\n');
  });

  it('in German: German titles and texts, option ids unchanged', () => {
    const docs = generateDocuments(
      {
        projectType: 'fullstack',
        selection: [
          ['database', ['sqlite']],
          ['cicd', ['fly']],
        ],
        notes: '',
      },
      'de',
    );
    expect(docs.map((d) => [d.title, d.category])).toEqual([
      ['Projektübersicht', 'overview'],
      ['Architektur', 'architecture'],
      ['Setup-Guide', 'guides'],
      ['Features', 'features'],
      ['API-Dokumentation', 'integrations'],
      ['Deployment', 'guides'],
    ]);
    expect(docs[0].content).toBe(
      lines(
        '# Projektübersicht',
        '',
        '## Projekttyp',
        'fullstack',
        '',
        '## Tech-Stack',
        'sqlite, fly',
        '',
        '## Beschreibung',
        'TODO: Projektbeschreibung hinzufügen',
        '',
        '## Ziel',
        'TODO: Was soll das Projekt erreichen?',
        '',
        '## Zielgruppe',
        'TODO: Wer nutzt das Projekt?',
      ),
    );
    expect(docs[1].content).toContain(
      '## Übersicht\n**Datenbank:** sqlite\n\n## Verzeichnisstruktur\n```\nTODO: Verzeichnisstruktur dokumentieren\n```\n',
    );
    expect(docs[2].content).toContain(
      '```bash\n# Repository klonen\ngit clone <URL>\ncd <project>\n\n# Dependencies installieren\nnpm install\n```',
    );
    expect(docs[4].content).toContain('| Methode | Pfad | Beschreibung |\n');
    expect(docs[4].content).toContain('## Authentifizierung\nTODO: Auth-Strategie definieren\n');
    expect(docs[5].content).toContain('## Plattform\nfly\n');
    // Every other language code gives English.
    expect(generateDocuments({ projectType: 'cli', selection: [], notes: '' }, 'fr')[0].title).toBe('Project Overview');
  });
});

describe('preselection from the tech-stack report', () => {
  const report = JSON.stringify({
    docker: true,
    node: {
      dependencies: {
        '@angular/core': '^17',
        'next-auth': '^4',
        react: '^18',
        'react-dom': '^18',
        sass: '^1',
        tailwindcss: '^3',
        vitest: '^1',
      },
      name: 'shop',
    },
    python: { raw: '' },
    rust: { raw: '' },
  });

  it('matches substrings in the report order, once each, then rust, docker and python', () => {
    expect(detectedSelection(report)).toEqual([
      ['frontend', ['angular', 'nextjs', 'react']],
      ['styling', ['sass', 'tailwind']],
      ['testing', ['vitest']],
      ['backend', ['rust', 'python']],
      ['cicd', ['docker']],
    ]);
  });

  it('ignores a report that is not JSON or not an object', () => {
    expect(detectedSelection('not json')).toEqual([]);
    expect(detectedSelection('[1]')).toEqual([]);
    expect(detectedSelection('{"node": {"dependencies": ["react"]}}')).toEqual([]);
  });

  it('merges: detected options first, then the ones already chosen', () => {
    let current: TechSelection = toggleOption([], 'database', 'redis');
    current = toggleOption(current, 'backend', 'go');
    current = toggleOption(current, 'backend', 'rust');
    expect(
      mergeSelection(current, [
        ['backend', ['rust', 'python']],
        ['cicd', ['docker']],
      ]),
    ).toEqual([
      ['database', ['redis']],
      ['backend', ['rust', 'python', 'go']],
      ['cicd', ['docker']],
    ]);
  });

  it('a chip toggles at the end of its category', () => {
    let selection: TechSelection = toggleOption([], 'api', 'rest');
    selection = toggleOption(selection, 'api', 'graphql');
    selection = toggleOption(selection, 'api', 'rest');
    selection = toggleOption(selection, 'api', 'rest');
    expect(selection).toEqual([['api', ['graphql', 'rest']]]);
  });
});
