// The template wizard's data and logic: project types, technology options, the preselection from
// the host's tech-stack report, and the starter documents it generates in the interface language.
import type { NoteCategory } from '../../project';

export const PROJECT_TYPES = [
  { id: 'web-app', label: 'Web App' },
  { id: 'api', label: 'API / Backend' },
  { id: 'desktop', label: 'Desktop App' },
  { id: 'mobile', label: 'Mobile App' },
  { id: 'cli', label: 'CLI Tool' },
  { id: 'library', label: 'Library / Package' },
  { id: 'fullstack', label: 'Full-Stack' },
] as const;

export type ProjectType = (typeof PROJECT_TYPES)[number]['id'];

export interface TechCategory {
  id: string;
  label: string;
  options: { id: string; name: string }[];
}

const options = (...pairs: [string, string][]) => pairs.map(([id, name]) => ({ id, name }));

export const TECH_CATEGORIES: readonly TechCategory[] = [
  {
    id: 'frontend',
    label: 'Frontend',
    options: options(
      ['react', 'React'],
      ['vue', 'Vue'],
      ['svelte', 'Svelte'],
      ['nextjs', 'Next.js'],
      ['nuxt', 'Nuxt'],
      ['angular', 'Angular'],
      ['solid', 'SolidJS'],
    ),
  },
  {
    id: 'backend',
    label: 'Backend',
    options: options(
      ['node', 'Node.js'],
      ['express', 'Express'],
      ['fastify', 'Fastify'],
      ['hono', 'Hono'],
      ['rust', 'Rust'],
      ['python', 'Python'],
      ['go', 'Go'],
      ['deno', 'Deno'],
    ),
  },
  {
    id: 'database',
    label: 'Datenbank',
    options: options(
      ['postgres', 'PostgreSQL'],
      ['mysql', 'MySQL'],
      ['sqlite', 'SQLite'],
      ['mongodb', 'MongoDB'],
      ['redis', 'Redis'],
      ['supabase', 'Supabase'],
      ['firebase', 'Firebase'],
    ),
  },
  {
    id: 'api',
    label: 'API',
    options: options(['rest', 'REST'], ['graphql', 'GraphQL'], ['trpc', 'tRPC'], ['grpc', 'gRPC'], ['websocket', 'WebSocket']),
  },
  {
    id: 'styling',
    label: 'Styling',
    options: options(
      ['tailwind', 'Tailwind CSS'],
      ['css-modules', 'CSS Modules'],
      ['styled-components', 'Styled Components'],
      ['shadcn', 'shadcn/ui'],
      ['mantine', 'Mantine'],
      ['sass', 'SASS/SCSS'],
    ),
  },
  {
    id: '3d',
    label: '3D / Grafik',
    options: options(['threejs', 'Three.js'], ['r3f', 'React Three Fiber'], ['webgpu', 'WebGPU'], ['canvas', 'Canvas 2D']),
  },
  {
    id: 'testing',
    label: 'Testing',
    options: options(
      ['vitest', 'Vitest'],
      ['jest', 'Jest'],
      ['playwright', 'Playwright'],
      ['cypress', 'Cypress'],
      ['testing-library', 'Testing Library'],
    ),
  },
  {
    id: 'cicd',
    label: 'CI/CD & Deploy',
    options: options(
      ['github-actions', 'GitHub Actions'],
      ['docker', 'Docker'],
      ['vercel', 'Vercel'],
      ['netlify', 'Netlify'],
      ['fly', 'Fly.io'],
      ['railway', 'Railway'],
    ),
  },
  {
    id: 'auth',
    label: 'Auth',
    options: options(
      ['clerk', 'Clerk'],
      ['auth0', 'Auth0'],
      ['nextauth', 'NextAuth'],
      ['lucia', 'Lucia'],
      ['supabase-auth', 'Supabase Auth'],
      ['passport', 'Passport.js'],
    ),
  },
];

/**
 * Category id → selected option ids. Categories stand in the order in which they first received
 * an option, options in the order they were added (kept as an ordered list of pairs, since an
 * object would put numeric-looking ids first).
 */
export type TechSelection = readonly (readonly [string, readonly string[]])[];

export function selectedIn(selection: TechSelection, category: string): readonly string[] {
  return selection.find(([id]) => id === category)?.[1] ?? [];
}

/** Adds the option at the end of its category, or removes it when it is there. */
export function toggleOption(selection: TechSelection, category: string, option: string): TechSelection {
  const current = selectedIn(selection, category);
  const next = current.includes(option) ? current.filter((id) => id !== option) : [...current, option];
  if (selection.some(([id]) => id === category)) return selection.map((entry) => (entry[0] === category ? [category, next] : entry));
  return [...selection, [category, next]];
}

// Dependency name substrings and the options they give, per category, in the order they are tried.
const DEPENDENCY_RULES: [string, [string, string][]][] = [
  [
    'frontend',
    [
      ['react', 'react'],
      ['vue', 'vue'],
      ['svelte', 'svelte'],
      ['next', 'nextjs'],
      ['nuxt', 'nuxt'],
      ['@angular/core', 'angular'],
    ],
  ],
  [
    'backend',
    [
      ['express', 'express'],
      ['fastify', 'fastify'],
      ['hono', 'hono'],
    ],
  ],
  [
    'styling',
    [
      ['tailwindcss', 'tailwind'],
      ['styled-components', 'styled-components'],
      ['sass', 'sass'],
    ],
  ],
  [
    'testing',
    [
      ['vitest', 'vitest'],
      ['jest', 'jest'],
      ['playwright', 'playwright'],
      ['cypress', 'cypress'],
    ],
  ],
];

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** What the tech-stack report suggests, as a selection; empty for a report that is not JSON. */
export function detectedSelection(reportText: string): TechSelection {
  let report: unknown;
  try {
    report = JSON.parse(reportText);
  } catch {
    return [];
  }
  if (!isObject(report)) return [];
  let detected: TechSelection = [];
  const add = (category: string, option: string) => {
    if (!selectedIn(detected, category).includes(option)) detected = toggleOption(detected, category, option);
  };
  const node = report.node;
  if (isObject(node) && isObject(node.dependencies)) {
    for (const dependency of Object.keys(node.dependencies)) {
      for (const [category, rules] of DEPENDENCY_RULES) {
        for (const [key, option] of rules) if (dependency.includes(key)) add(category, option);
      }
    }
  }
  if (report.rust !== undefined) add('backend', 'rust');
  if (report.docker !== undefined) add('cicd', 'docker');
  if (report.python !== undefined) add('backend', 'python');
  return detected;
}

/** Per category: the detected options first, then those already chosen that are not among them. */
export function mergeSelection(current: TechSelection, detected: TechSelection): TechSelection {
  let merged: TechSelection = current;
  for (const [category, found] of detected) {
    const rest = selectedIn(current, category).filter((id) => !found.includes(id));
    const next = [...found, ...rest];
    merged = merged.some(([id]) => id === category)
      ? merged.map((entry) => (entry[0] === category ? [category, next] : entry))
      : [...merged, [category, next]];
  }
  return merged;
}

const TEXTS = {
  notDefined: ['Not defined yet', 'Noch nicht definiert'],
  overview: ['Project Overview', 'Projektübersicht'],
  projectType: ['Project Type', 'Projekttyp'],
  techStack: ['Tech Stack', 'Tech-Stack'],
  description: ['Description', 'Beschreibung'],
  descTodo: ['TODO: Add project description', 'TODO: Projektbeschreibung hinzufügen'],
  goal: ['Goal', 'Ziel'],
  goalTodo: ['TODO: What should the project achieve?', 'TODO: Was soll das Projekt erreichen?'],
  audience: ['Target Audience', 'Zielgruppe'],
  audienceTodo: ['TODO: Who uses the project?', 'TODO: Wer nutzt das Projekt?'],
  architecture: ['Architecture', 'Architektur'],
  archOverview: ['Overview', 'Übersicht'],
  dirStructure: ['Directory Structure', 'Verzeichnisstruktur'],
  dirTodo: ['TODO: Document directory structure', 'TODO: Verzeichnisstruktur dokumentieren'],
  dataFlow: ['Data Flow', 'Datenfluss'],
  dataFlowTodo: ['TODO: How does data flow through the system?', 'TODO: Wie fliessen Daten durch das System?'],
  setupGuide: ['Setup Guide', 'Setup-Guide'],
  prerequisites: ['Prerequisites', 'Voraussetzungen'],
  installation: ['Installation', 'Installation'],
  cloneRepo: ['# Clone repository', '# Repository klonen'],
  installDeps: ['# Install dependencies', '# Dependencies installieren'],
  envVars: ['Environment Variables', 'Environment Variables'],
  envTodo: ['TODO: Document .env.example variables', 'TODO: .env.example Variablen dokumentieren'],
  features: ['Features', 'Features'],
  plannedFeatures: ['Planned Features', 'Geplante Features'],
  coreFeature: ['TODO: Core feature', 'TODO: Kern-Feature'],
  expansion: ['TODO: Expansion', 'TODO: Erweiterung'],
  uiux: ['UI/UX', 'UI/UX'],
  uiTodo: ['TODO: Design decisions and wireframes', 'TODO: Design-Entscheidungen und Wireframes'],
  apiDocs: ['API Documentation', 'API-Dokumentation'],
  endpoints: ['Endpoints', 'Endpunkte'],
  graphqlSchema: ['GraphQL Schema', 'GraphQL Schema'],
  restEndpoints: ['REST Endpoints', 'REST Endpunkte'],
  method: ['Method', 'Methode'],
  path: ['Path', 'Pfad'],
  descriptionCol: ['Description', 'Beschreibung'],
  auth: ['Authentication', 'Authentifizierung'],
  uses: ['Uses:', 'Verwendet:'],
  authTodo: ['TODO: Define auth strategy', 'TODO: Auth-Strategie definieren'],
  deployment: ['Deployment', 'Deployment'],
  platform: ['Platform', 'Plattform'],
  build: ['Build', 'Build'],
  pipeline: ['Pipeline', 'Pipeline'],
  pipelineTodo: ['TODO: Describe CI/CD pipeline', 'TODO: CI/CD Pipeline beschreiben'],
  environments: ['Environments', 'Environments'],
  database: ['Database', 'Datenbank'],
  archTodo: ['TODO: Describe architecture', 'TODO: Architektur beschreiben'],
} as const;

export interface GeneratedDocument {
  title: string;
  content: string;
  category: NoteCategory;
}

export interface WizardAnswers {
  projectType: ProjectType | string;
  selection: TechSelection;
  notes: string;
}

const FENCE = '```';
const NODE_OPTIONS = ['react', 'vue', 'svelte', 'nextjs', 'nuxt', 'angular', 'solid', 'node', 'express', 'fastify', 'hono'];

/** The starter documents for the answers, German for "de" and English for every other language. */
export function generateDocuments(answers: WizardAnswers, language: string): GeneratedDocument[] {
  const column = language === 'de' ? 1 : 0;
  const t = (id: keyof typeof TEXTS) => TEXTS[id][column];
  const { projectType, selection } = answers;
  const all = selection.flatMap(([, ids]) => ids);
  const has = (option: string) => all.includes(option);
  const of = (category: string) => selectedIn(selection, category);
  const doc = (title: string, category: NoteCategory, lines: string[]): GeneratedDocument => ({
    title,
    category,
    content: `${lines.join('\n')}\n`,
  });
  const documents: GeneratedDocument[] = [];

  documents.push(
    doc(t('overview'), 'overview', [
      `# ${t('overview')}`,
      '',
      `## ${t('projectType')}`,
      projectType,
      '',
      `## ${t('techStack')}`,
      all.length > 0 ? all.join(', ') : t('notDefined'),
      '',
      `## ${t('description')}`,
      answers.notes !== '' ? answers.notes : t('descTodo'),
      '',
      `## ${t('goal')}`,
      t('goalTodo'),
      '',
      `## ${t('audience')}`,
      t('audienceTodo'),
    ]),
  );

  const summaryLabels: [string, string][] = [
    ['frontend', '**Frontend:** '],
    ['backend', '**Backend:** '],
    ['database', `**${t('database')}:** `],
    ['api', '**API:** '],
    ['styling', '**Styling:** '],
  ];
  const summary = summaryLabels.filter(([category]) => of(category).length > 0).map(([category, label]) => label + of(category).join(', '));
  documents.push(
    doc(t('architecture'), 'architecture', [
      `# ${t('architecture')}`,
      '',
      `## ${t('archOverview')}`,
      ...(summary.length > 0 ? summary : [t('archTodo')]),
      '',
      `## ${t('dirStructure')}`,
      FENCE,
      t('dirTodo'),
      FENCE,
      '',
      `## ${t('dataFlow')}`,
      t('dataFlowTodo'),
    ]),
  );

  const prerequisites = [
    NODE_OPTIONS.some(has) && '- Node.js >= 18',
    has('rust') && '- Rust (via rustup)',
    has('python') && '- Python >= 3.10',
    has('go') && '- Go >= 1.21',
    has('docker') && '- Docker',
    has('deno') && '- Deno',
  ].filter((line): line is string => typeof line === 'string');
  const rust = of('backend').includes('rust');
  documents.push(
    doc(t('setupGuide'), 'guides', [
      `# ${t('setupGuide')}`,
      '',
      `## ${t('prerequisites')}`,
      ...(prerequisites.length > 0 ? prerequisites : ['- TODO']),
      '',
      `## ${t('installation')}`,
      `${FENCE}bash`,
      t('cloneRepo'),
      'git clone <URL>',
      'cd <project>',
      '',
      t('installDeps'),
      rust ? 'cargo build' : 'npm install',
      FENCE,
      '',
      '## Development',
      `${FENCE}bash`,
      rust ? 'cargo run' : 'npm run dev',
      FENCE,
      '',
      `## ${t('envVars')}`,
      FENCE,
      t('envTodo'),
      FENCE,
    ]),
  );

  if (['web-app', 'fullstack', 'desktop', 'mobile'].includes(projectType)) {
    documents.push(
      doc(t('features'), 'features', [
        `# ${t('features')}`,
        '',
        `## ${t('plannedFeatures')}`,
        '',
        '### MVP',
        `- [ ] ${t('coreFeature')} 1`,
        `- [ ] ${t('coreFeature')} 2`,
        `- [ ] ${t('coreFeature')} 3`,
        '',
        '### Phase 2',
        `- [ ] ${t('expansion')} 1`,
        `- [ ] ${t('expansion')} 2`,
        '',
        `## ${t('uiux')}`,
        t('uiTodo'),
      ]),
    );
  }

  if (projectType === 'api' || projectType === 'fullstack' || of('api').length > 0) {
    const graphql = has('graphql');
    const endpoints = graphql
      ? [`${FENCE}graphql`, 'type Query {', '  TODO', '}', FENCE]
      : [
          `| ${t('method')} | ${t('path')} | ${t('descriptionCol')} |`,
          '|---------|------|-------------|',
          '| GET | /api/... | TODO |',
          '| POST | /api/... | TODO |',
        ];
    documents.push(
      doc(t('apiDocs'), 'integrations', [
        `# ${t('apiDocs')}`,
        '',
        `## ${t('endpoints')}`,
        '',
        `### ${graphql ? t('graphqlSchema') : t('restEndpoints')}`,
        '',
        ...endpoints,
        '',
        `## ${t('auth')}`,
        of('auth').length > 0 ? `${t('uses')} ${of('auth').join(', ')}` : t('authTodo'),
      ]),
    );
  }

  if (of('cicd').length > 0) {
    documents.push(
      doc(t('deployment'), 'guides', [
        `# ${t('deployment')}`,
        '',
        `## ${t('platform')}`,
        of('cicd').join(', '),
        '',
        `## ${t('build')}`,
        `${FENCE}bash`,
        'npm run build',
        FENCE,
        '',
        `## ${t('pipeline')}`,
        t('pipelineTodo'),
        '',
        `## ${t('environments')}`,
        '- **Development:** TODO',
        '- **Staging:** TODO',
        '- **Production:** TODO',
      ]),
    );
  }
  return documents;
}
