import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsDocumentQueue } from '../shell/settings/settingsDocument';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { OWN_WRITE_MS, ProjectStore, RECHECK_MS, SAVE_DELAY_MS } from './projectStore';
import type { Item, ProjectEntry } from './types';

let restore = () => {};
let stop = () => {};
beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse('2025-03-01T10:00:00.000Z') });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  stop();
  restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);
/** Lets the second read of an unusable file happen, after which it counts as unusable. */
const readAgain = async (store: ProjectStore) => {
  await wait(RECHECK_MS);
  await store.idle();
};

async function started(fake: FakeProjectHost) {
  restore = fake.install();
  const queue = new SettingsDocumentQueue();
  const store = new ProjectStore({ updateSettings: (edit) => queue.update(edit) });
  stop = store.attach();
  await store.start();
  return store;
}

/** A store with one project in the list, made active and loaded. */
async function withActiveProject(fake: FakeProjectHost, path = '/work/app') {
  fake.settingsText ??= JSON.stringify({ projects: [{ id: 'app', name: 'app', path }] });
  const store = await started(fake);
  store.setActiveProjectId('app');
  await store.idle();
  return store;
}

const newItem = (title: string, phase = 'p1') => ({
  title,
  description: '',
  type: 'task',
  priority: 'medium',
  tags: [],
  phase,
  status: 'open',
});

const projectJson = (items: Partial<Item>[], extra: Record<string, unknown> = {}) =>
  JSON.stringify({ phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }], items, notes: [], ...extra }, null, 2);

describe('the project list', () => {
  it.each([
    ['no settings file', null, 0],
    ['a file that is not JSON', '{"projects": [', 0],
    ['a document without projects', '{"appLang": "de"}', 0],
    [
      'two entries and one without a path',
      JSON.stringify({ projects: [{ id: 'a', name: 'A', path: '/a' }, { id: 'b', path: '/b', favorite: true }, { id: 'c' }] }),
      2,
    ],
  ])('is read at start: %s', async (_case, text, count) => {
    const fake = new FakeProjectHost();
    fake.settingsText = text;
    const store = await started(fake);
    const { projects, loaded } = store.getSnapshot();
    expect(loaded).toBe(true);
    expect(projects).toHaveLength(count);
    for (const project of projects) expect(project).toMatchObject({ phases: [], items: [], notes: [], createdAt: '' });
  });

  it('groups favourites by name, at most five recent by last use, and the rest by name', async () => {
    const fake = new FakeProjectHost();
    const entries: ProjectEntry[] = [
      { id: 'f2', name: 'Zeta', path: '/f2', favorite: true, lastOpenedAt: '2025-02-01T00:00:00.000Z' },
      { id: 'f1', name: 'alpha', path: '/f1', favorite: true },
      ...[1, 2, 3, 4, 5, 6].map((n) => ({ id: `r${n}`, name: `R${n}`, path: `/r${n}`, lastOpenedAt: `2025-01-0${n}T00:00:00.000Z` })),
      { id: 'o1', name: 'Otto', path: '/o1' },
    ];
    fake.settingsText = JSON.stringify({ projects: entries });
    const snap = (await started(fake)).getSnapshot();
    const names = (list: readonly { name: string }[]) => list.map((p) => p.name);
    expect(names(snap.favoriteProjects)).toEqual(['alpha', 'Zeta']);
    expect(names(snap.recentProjects)).toEqual(['R6', 'R5', 'R4', 'R3', 'R2']);
    expect(names(snap.otherProjects)).toEqual(['Otto', 'R1']);
  });

  it('saves 300 ms after the last change, keeping other keys and what another window added', async () => {
    const fake = new FakeProjectHost();
    fake.settingsText = JSON.stringify({
      appLang: 'de',
      llm: { apiKeys: { openai: 'k' } },
      projects: [{ id: 'a', name: 'a', path: '/a' }],
    });
    const store = await started(fake);
    // Meanwhile another window adds a project.
    fake.settingsText = JSON.stringify({
      ...fake.settings(),
      projects: [
        { id: 'a', name: 'a', path: '/a' },
        { id: 'w2', name: 'w2', path: '/w2' },
      ],
    });

    store.toggleFavorite('a');
    await wait(SAVE_DELAY_MS - 1);
    store.createProject('new', '/new');
    await wait(SAVE_DELAY_MS - 1);
    expect(fake.host.callsOf('save_app_settings')).toHaveLength(0);
    await wait(1);
    await store.idle();

    expect(fake.host.callsOf('save_app_settings')).toHaveLength(1);
    const doc = fake.settings();
    expect(doc).toMatchObject({ appLang: 'de', llm: { apiKeys: { openai: 'k' } } });
    const projects = doc.projects as ProjectEntry[];
    expect(projects.map((p) => [p.id, Object.keys(p)])).toEqual([
      ['a', ['id', 'name', 'path', 'favorite']],
      [projects[1].id, ['id', 'name', 'path', 'lastOpenedAt']],
      ['w2', ['id', 'name', 'path']],
    ]);
    expect(fake.settingsText).toBe(JSON.stringify(doc, null, 2));
    // The other window's project now shows in this window too.
    expect(store.getSnapshot().projects.map((p) => p.id)).toContain('w2');

    // A removal here is a removal in the file.
    store.deleteProject('a');
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect((fake.settings().projects as ProjectEntry[]).map((p) => p.id)).toEqual([projects[1].id, 'w2']);
  });

  it('choosing the active project again stamps it and saves the list, but does not reload it', async () => {
    const fake = new FakeProjectHost();
    const store = await withActiveProject(fake);
    await wait(SAVE_DELAY_MS);
    const loads = fake.host.callsOf('load_project_data').length;
    const first = store.getSnapshot().activeProject!.lastOpenedAt!;
    await wait(5000);
    store.setActiveProjectId('app');
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect(store.getSnapshot().activeProject!.lastOpenedAt! > first).toBe(true);
    expect((fake.settings().projects as ProjectEntry[])[0].lastOpenedAt).toBe(store.getSnapshot().activeProject!.lastOpenedAt);
    expect(fake.host.callsOf('load_project_data')).toHaveLength(loads);
  });
});

describe('project data', () => {
  it('shows completed items as done, and the first save writes status without completed', async () => {
    const fake = new FakeProjectHost();
    fake.files.set(
      '/work/app',
      projectJson(
        [
          { id: 'a', title: 'agent ticked', completed: true },
          { id: 'b', title: 'ticked over a stored status', status: 'open', completed: true },
        ],
        { unknown: 1, workspaces: { kept: true } },
      ),
    );
    const store = await withActiveProject(fake);
    expect(store.getSnapshot().activeProject!.items.map((i) => i.status)).toEqual(['done', 'done']);

    store.updatePhase('p1', 'Phase one');
    await wait(SAVE_DELAY_MS);
    await store.idle();
    const saved = fake.document('/work/app');
    expect(Object.keys(saved)).toEqual(['phases', 'items', 'notes', 'workspaces', 'chatMessages']);
    expect(saved.items).toEqual([
      { id: 'a', title: 'agent ticked', status: 'done' },
      { id: 'b', title: 'ticked over a stored status', status: 'done' },
    ]);
  });

  it('writes two changes within 300 ms as one save carrying both', async () => {
    const fake = new FakeProjectHost();
    const store = await withActiveProject(fake);
    store.addPhase('Beta');
    await wait(SAVE_DELAY_MS - 10);
    store.addItem(newItem('first'));
    await wait(SAVE_DELAY_MS - 1);
    expect(fake.savesOf('/work/app')).toHaveLength(0);
    await wait(1);
    await store.idle();
    expect(fake.savesOf('/work/app')).toHaveLength(1);
    const doc = fake.document('/work/app') as { phases: { name: string }[]; items: { title: string }[] };
    expect([doc.phases.map((p) => p.name), doc.items.map((i) => i.title)]).toEqual([['Beta'], ['first']]);
    expect(fake.savesOf('/work/app')[0]).not.toMatch(/\n$/);
  });

  it('ignores events for other projects and during its own write; reloads saves of other windows', async () => {
    const fake = new FakeProjectHost();
    fake.settingsText = JSON.stringify({
      projects: [
        { id: 'app', name: 'app', path: '/work/app' },
        { id: 'lib', name: 'lib', path: '/work/lib' },
      ],
    });
    const store = await withActiveProject(fake);
    const loads = () => fake.host.callsOf('load_project_data').length;

    const before = loads();
    fake.writeFromOutside('/work/lib', projectJson([{ id: 'x', title: 'elsewhere' }]));
    fake.host.emit('project-data-changed', '/work/app/'); // another form of the path is another project
    await store.idle();
    expect(loads()).toBe(before);

    store.addItem(newItem('mine'));
    await wait(SAVE_DELAY_MS);
    await store.idle();
    const afterSave = loads();
    // Another window saves within this window's own-write time: not reloaded at once ...
    const other = fake.document('/work/app') as { items: Item[] };
    other.items.push({ id: 'y', title: 'other window', completed: true, status: 'done' } as Item);
    fake.writeFromOutside('/work/app', JSON.stringify(other, null, 2));
    await store.idle();
    expect(loads()).toBe(afterSave);
    // ... but looked at once the flag falls, so nothing another writer did stays unseen.
    await wait(OWN_WRITE_MS);
    await store.idle();
    expect(store.getSnapshot().activeProject!.items.map((i) => [i.title, i.status])).toEqual([
      ['mine', 'open'],
      ['other window', 'done'],
    ]);
  });

  it('creates a project: the first document only for a folder without one', async () => {
    const fake = new FakeProjectHost();
    fake.files.set('/has/data', projectJson([{ id: 'old', title: 'kept' }]));
    fake.failInit = true;
    const store = await started(fake);

    const fresh = store.createProject('fresh', '/fresh');
    expect(store.getSnapshot().activeProjectId).toBe(fresh.id);
    await store.idle();
    expect(JSON.parse(fake.files.get('/fresh') as string)).toEqual({
      phases: [{ id: fresh.phases[0].id, name: 'MVP', order: 0, description: 'Minimum Viable Product' }],
      items: [],
      notes: [],
      chatMessages: [],
    });
    expect(console.error).toHaveBeenCalledWith('[Store] init_project_dir failed:', 'Permission denied (os error 13)');
    // The first change after creation keeps the empty conversation in the file.
    store.addPhase('Beta');
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect(fake.document('/fresh')).toMatchObject({ chatMessages: [] });

    const existing = store.createProject('data', '/has/data');
    await store.idle();
    expect(fake.savesOf('/has/data')).toEqual([]);
    expect(store.getSnapshot().activeProject).toMatchObject({ id: existing.id, items: [{ id: 'old', title: 'kept' }] });
  });

  it('keeps a pending change when the active project changes before it is written', async () => {
    const fake = new FakeProjectHost();
    fake.settingsText = JSON.stringify({
      projects: [
        { id: 'app', name: 'app', path: '/work/app' },
        { id: 'lib', name: 'lib', path: '/work/lib' },
      ],
    });
    const store = await withActiveProject(fake);
    store.addItem(newItem('in app'));
    store.setActiveProjectId('lib');
    await store.idle();
    store.addItem(newItem('in lib'));
    store.deleteProject('lib'); // and removing a project right after a change still writes it
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect((fake.document('/work/app').items as Item[]).map((i) => i.title)).toEqual(['in app']);
    expect((fake.document('/work/lib').items as Item[]).map((i) => i.title)).toEqual(['in lib']);
  });
});

describe('edits from outside', () => {
  it('keeps an agent’s ticked item and the user’s edit of another, with and without an event', async () => {
    for (const announced of [true, false]) {
      const fake = new FakeProjectHost();
      fake.files.set(
        '/work/app',
        projectJson([
          { id: 'a', title: 'A', status: 'open', updatedAt: '2025-01-01T00:00:00.000Z' },
          { id: 'b', title: 'B', status: 'open', updatedAt: '2025-01-01T00:00:00.000Z' },
        ]),
      );
      const store = await withActiveProject(fake);
      store.updateItem('b', { title: 'B edited' });
      // The agent follows the instruction file: it sets completed and updatedAt on item a.
      const agent = fake.document('/work/app') as { items: Item[] };
      agent.items[0] = { ...agent.items[0], completed: true, updatedAt: '2025-03-01T10:00:00.100Z' };
      const text = JSON.stringify(agent, null, 2);
      if (announced) fake.writeFromOutside('/work/app', text);
      else fake.files.set('/work/app', text);
      await wait(SAVE_DELAY_MS);
      await store.idle();
      // The tick shows as the status it stands for; the board writes status only.
      const items = fake.document('/work/app').items as Item[];
      expect(items.map((i) => [i.id, i.title, i.status, i.completed])).toEqual([
        ['a', 'A', 'done', undefined],
        ['b', 'B edited', 'open', undefined],
      ]);
      expect(store.getSnapshot().activeProject!.items[0].status).toBe('done');
      stop();
      restore();
    }
  });

  it('merges a write that lands between its read and its write', async () => {
    const fake = new FakeProjectHost();
    fake.files.set('/work/app', projectJson([{ id: 'a', title: 'A' }]));
    const store = await withActiveProject(fake);
    store.addItem(newItem('mine'));
    let raced = false;
    fake.afterLoad = (path) => {
      if (raced) return;
      raced = true;
      const doc = fake.document(path) as { items: Item[] };
      fake.files.set(path, JSON.stringify({ ...doc, items: [...doc.items, { id: 'race', title: 'agent' }] }, null, 2));
    };
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect((fake.document('/work/app').items as Item[]).map((i) => i.title)).toEqual(['A', 'mine', 'agent']);
  });

  // The interleaving the live race showed: an agent reads the file, this window saves an added
  // item and then a typed description, and the agent writes back what it read with its own change.
  it.each([
    ['ticks a and adds a note', ['a', 'b', 'c'], true],
    ['also deletes c, which no save touched', ['a', 'b'], false],
  ])('keeps its saves under an agent’s write from an older read: the agent %s', async (_case, kept, keepC) => {
    const fake = new FakeProjectHost();
    fake.files.set(
      '/work/app',
      projectJson(
        ['a', 'b', 'c'].map((id) => ({
          id,
          title: id.toUpperCase(),
          description: '',
          status: 'open',
          updatedAt: '2025-01-01T00:00:00.000Z',
        })),
      ),
    );
    const store = await withActiveProject(fake);
    const agent = fake.document('/work/app') as { items: Item[]; notes: Record<string, unknown>[] };

    store.addItem(newItem('mine'));
    await wait(SAVE_DELAY_MS);
    await store.idle();
    store.updateItem('b', { description: 'typed here' });
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect(fake.savesOf('/work/app')).toHaveLength(2);

    agent.items[0] = { ...agent.items[0], status: 'done', completed: true, updatedAt: '2025-03-01T10:00:01.000Z' };
    if (!keepC) agent.items.splice(2, 1);
    agent.notes.push({ id: 'agent-note', title: 'Done', content: 'a', tags: [], category: 'notes', createdAt: '', updatedAt: '' });
    fake.writeFromOutside('/work/app', JSON.stringify(agent, null, 2));
    await wait(OWN_WRITE_MS + SAVE_DELAY_MS);
    await store.idle();

    const expected = [
      ...kept.map((id) => [id.toUpperCase(), id === 'a' ? 'done' : 'open', id === 'b' ? 'typed here' : '']),
      ['mine', 'open', ''],
    ];
    const shown = store.getSnapshot().activeProject!;
    const file = fake.document('/work/app') as { items: Item[]; notes: { id: string }[] };
    for (const data of [shown, file]) {
      expect(data.items.map((i) => [i.title, i.status, i.description])).toEqual(expected);
      expect(data.notes.map((n) => n.id)).toEqual(['agent-note']);
    }
  });

  it('keeps both texts of a document edited here and on disk', async () => {
    const fake = new FakeProjectHost();
    fake.files.set(
      '/work/app',
      projectJson([], {
        notes: [
          { id: 'n', title: 'Plan', content: 'v1', tags: [], category: 'guides', createdAt: '', updatedAt: '2025-01-01T00:00:00.000Z' },
        ],
      }),
    );
    const store = await withActiveProject(fake);
    store.updateNote('n', { content: 'typed here' });
    const doc = fake.document('/work/app') as { notes: Record<string, unknown>[] };
    doc.notes[0] = { ...doc.notes[0], content: 'written by the agent', updatedAt: '2025-01-02T00:00:00.000Z' };
    fake.files.set('/work/app', JSON.stringify(doc));
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect((fake.document('/work/app').notes as Record<string, unknown>[]).map((n) => [n.title, n.content, n.category])).toEqual([
      ['Plan', 'typed here', 'guides'],
      ['Plan (conflict copy)', 'written by the agent', 'guides'],
    ]);
  });

  it.each([
    ['cut short', (text: string) => text.slice(0, text.length / 2)],
    ['empty', () => ''],
  ])('takes a file read while a program writes it in place (%s) for what it is once written', async (_, cut) => {
    const fake = new FakeProjectHost();
    const before = projectJson([{ id: 'a', title: 'A', status: 'open' }]);
    fake.files.set('/work/app', before);
    const store = await withActiveProject(fake);
    store.addItem(newItem('typed before'));
    // The agent has truncated the file and not yet written all of it when the save reads it.
    const agent = fake.document('/work/app') as { items: Item[] };
    agent.items[0] = { ...agent.items[0], completed: true };
    const written = JSON.stringify(agent, null, 2);
    fake.files.set('/work/app', cut(written));
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect(store.getSnapshot().activeDataError).toBeNull();
    // A change made now is taken, not refused as if the file were broken.
    store.addItem(newItem('typed meanwhile'));
    // The write ends; its close is announced.
    fake.writeFromOutside('/work/app', written);
    await wait(RECHECK_MS + SAVE_DELAY_MS);
    await store.idle();
    const items = fake.document('/work/app').items as Item[];
    expect(items.map((i) => [i.title, i.status])).toEqual([
      ['A', 'done'],
      ['typed before', 'open'],
      ['typed meanwhile', 'open'],
    ]);
    expect(store.getSnapshot().activeDataError).toBeNull();
    expect(fake.savesOf('/work/app').every((text) => text.startsWith('{'))).toBe(true);
  });

  it('never replaces an unusable project.json, and keeps a copy before starting from empty data', async () => {
    const fake = new FakeProjectHost();
    fake.files.set('/work/app', '{"items": [ broken');
    const store = await withActiveProject(fake);
    await readAgain(store);
    expect(store.getSnapshot().activeDataError).toMatch(/not valid JSON/);
    store.addItem(newItem('refused'));
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect(fake.savesOf('/work/app')).toEqual([]);

    // Fixed from outside: the notice goes and the data show.
    fake.writeFromOutside('/work/app', projectJson([{ id: 'a', title: 'fixed' }]));
    await store.idle();
    expect(store.getSnapshot()).toMatchObject({ activeDataError: null, activeProject: { items: [{ title: 'fixed' }] } });

    // Broken again, and not even readable as text this time.
    fake.writeFromOutside('/work/app', { error: 'stream did not contain valid UTF-8' });
    await store.idle();
    await readAgain(store);
    expect(store.getSnapshot().activeDataError).toBe('stream did not contain valid UTF-8');
    const copy = await store.backUpAndResetData();
    expect(copy).toBe('project.backup-1.json');
    expect(fake.backups.get('/work/app/project.backup-1.json')).toEqual({ error: 'stream did not contain valid UTF-8' });
    expect(fake.document('/work/app')).toEqual({ phases: [], items: [], notes: [], chatMessages: [] });
    expect(store.getSnapshot()).toMatchObject({ activeDataError: null, activeProject: { items: [], phases: [] } });
  });

  it("restores this window's copy over a file an agent broke, keeping the broken file first", async () => {
    const fake = new FakeProjectHost();
    fake.files.set('/work/app', projectJson([{ id: 'a', title: 'kept', status: 'open' }]));
    const store = await withActiveProject(fake);
    fake.writeFromOutside('/work/app', '{"items": [ half-written');
    await store.idle();
    await readAgain(store);
    expect(store.getSnapshot().activeDataError).toMatch(/not valid JSON/);
    await expect(store.restoreWindowCopy()).resolves.toBe('project.backup-1.json');
    expect(fake.backups.get('/work/app/project.backup-1.json')).toBe('{"items": [ half-written');
    expect((fake.document('/work/app').items as Item[]).map((i) => i.title)).toEqual(['kept']);
    expect(store.getSnapshot().activeDataError).toBeNull();
    // Saving goes on as usual afterwards.
    store.addItem(newItem('after'));
    await wait(SAVE_DELAY_MS);
    await store.idle();
    expect((fake.document('/work/app').items as Item[]).map((i) => i.title)).toEqual(['kept', 'after']);
  });

  it('does not start from empty data when the copy cannot be made', async () => {
    const fake = new FakeProjectHost();
    fake.files.set('/work/app', '[]');
    const store = await withActiveProject(fake);
    await readAgain(store);
    fake.host.handle('backup_project_data', () => {
      throw 'Permission denied (os error 13)';
    });
    await expect(store.backUpAndResetData()).rejects.toBe('Permission denied (os error 13)');
    expect(fake.files.get('/work/app')).toBe('[]');
    expect(store.getSnapshot().activeDataError).toBe('not a JSON object');
  });
});
