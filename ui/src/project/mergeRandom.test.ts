// Interleaves the user's changes in this window with another program's edits of project.json, at
// random moments (also between the store's read and its write), and checks that no change of
// either side is lost. The two sides change different fields, so every change must survive.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsDocumentQueue } from '../shell/settings/settingsDocument';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { effectiveStatus } from './projectDocument';
import { ProjectStore } from './projectStore';
import type { Item, Note } from './types';

const PATH = '/work/random';

function prng(seed: number) {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Expected {
  /** Items by id: the title, and the status the user gave or the agent's completed flag stands for. */
  items: Map<string, { title: string; status?: string }>;
  notes: Map<string, string>;
}

type Doc = { phases: unknown[]; items: Item[]; notes: Note[] } & Record<string, unknown>;

const SHARED = ['s1', 's2', 's3'];

async function runScenario(seed: number, steps: number) {
  const random = prng(seed);
  const pickOf = <T>(list: T[]): T | undefined => list[Math.floor(random() * list.length)];
  const fake = new FakeProjectHost();
  const now = () => new Date().toISOString();
  const seedItems = SHARED.map((id) => ({
    id,
    title: `shared ${id}`,
    description: '',
    type: 'task',
    priority: 'medium',
    tags: [],
    phase: 'p1',
    status: 'open',
    completed: false,
    createdAt: now(),
    updatedAt: now(),
  }));
  fake.files.set(PATH, JSON.stringify({ phases: [{ id: 'p1', name: 'MVP', order: 0, description: '' }], items: seedItems, notes: [] }));
  fake.settingsText = JSON.stringify({ projects: [{ id: 'r', name: 'random', path: PATH }] });
  const restore = fake.install();
  const queue = new SettingsDocumentQueue();
  const store = new ProjectStore({ updateSettings: (edit) => queue.update(edit) });
  const stop = store.attach();

  const expected: Expected = { items: new Map(SHARED.map((id) => [id, { title: `shared ${id}` }])), notes: new Map() };
  const uiItems: string[] = [];
  const uiNotes: string[] = [];
  const agentItems: string[] = [];
  const agentNotes: string[] = [];
  let counter = 0;

  const agentEdit = () => {
    const doc = JSON.parse(fake.files.get(PATH) as string) as Doc;
    const choice = random();
    const stamp = now();
    if (choice < 0.25 || agentItems.length === 0) {
      const id = `agent-item-${++counter}`;
      doc.items.push({
        id,
        title: id,
        description: '',
        type: 'task',
        priority: 'low',
        tags: [],
        phase: 'p1',
        completed: false,
        createdAt: stamp,
        updatedAt: stamp,
      } as unknown as Item);
      agentItems.push(id);
      expected.items.set(id, { title: id, status: 'open' });
    } else if (choice < 0.6) {
      // The agent ticks an item as the instruction file says: completed and updatedAt.
      const id = pickOf([...agentItems, ...SHARED])!;
      const completed = random() < 0.7;
      doc.items = doc.items.map((item) => (item.id === id ? { ...item, completed, updatedAt: stamp } : item));
      expected.items.get(id)!.status = completed ? 'done' : 'open';
    } else if (choice < 0.7) {
      const id = agentItems.splice(Math.floor(random() * agentItems.length), 1)[0];
      doc.items = doc.items.filter((item) => item.id !== id);
      expected.items.delete(id);
    } else if (choice < 0.85 || agentNotes.length === 0) {
      const id = `agent-note-${++counter}`;
      doc.notes.push({ id, title: id, content: 'first', tags: [], category: 'notes', createdAt: stamp, updatedAt: stamp });
      agentNotes.push(id);
      expected.notes.set(id, 'first');
    } else {
      const id = pickOf(agentNotes)!;
      const content = `agent text ${++counter}`;
      doc.notes = doc.notes.map((note) => (note.id === id ? { ...note, content, updatedAt: stamp } : note));
      expected.notes.set(id, content);
    }
    const text = JSON.stringify(doc, null, random() < 0.5 ? 2 : 0);
    // Almost every edit is announced by the host's watcher; some are only found by the store's re-read.
    if (random() < 0.85) fake.writeFromOutside(PATH, text);
    else fake.files.set(PATH, text);
  };

  const uiEdit = () => {
    const choice = random();
    if (choice < 0.2 || uiItems.length === 0) {
      const title = `ui-item-${++counter}`;
      store.addItem({ title, description: '', type: 'feature', priority: 'high', tags: [], phase: 'p1', status: 'open' });
      const items = store.getSnapshot().activeProject!.items;
      const id = items[items.length - 1].id;
      uiItems.push(id);
      expected.items.set(id, { title, status: 'open' });
    } else if (choice < 0.4) {
      const id = pickOf([...uiItems, ...SHARED])!;
      const title = `renamed ${++counter}`;
      store.updateItem(id, { title });
      expected.items.get(id)!.title = title;
    } else if (choice < 0.55) {
      const id = pickOf(uiItems)!;
      const status = pickOf(['open', 'in_progress', 'done'])!;
      store.setItemStatus(id, status);
      expected.items.get(id)!.status = status;
    } else if (choice < 0.65) {
      const id = uiItems.splice(Math.floor(random() * uiItems.length), 1)[0];
      store.deleteItem(id);
      expected.items.delete(id);
    } else if (choice < 0.8 || uiNotes.length === 0) {
      const note = store.addNote(`ui-note-${++counter}`, 'draft', []);
      uiNotes.push(note!.id);
      expected.notes.set(note!.id, 'draft');
    } else if (choice < 0.95) {
      const id = pickOf(uiNotes)!;
      const content = `typed ${++counter}`;
      store.updateNote(id, { content });
      expected.notes.set(id, content);
    } else {
      const id = uiNotes.splice(Math.floor(random() * uiNotes.length), 1)[0];
      store.deleteNote(id);
      expected.notes.delete(id);
    }
  };

  // Sometimes the other program writes right after the store has read the file, before it writes.
  fake.afterLoad = () => {
    if (random() < 0.15) agentEdit();
  };

  try {
    await store.start();
    store.setActiveProjectId('r');
    await store.idle();
    for (let step = 0; step < steps; step++) {
      const choice = random();
      if (choice < 0.45) uiEdit();
      else if (choice < 0.7) agentEdit();
      else await vi.advanceTimersByTimeAsync(Math.floor(random() * 700));
    }
    fake.afterLoad = undefined;
    // The unannounced edits stand for a missed watcher report; a later one brings them in.
    fake.host.emit('project-data-changed', PATH);
    for (let round = 0; round < 4; round++) {
      await vi.advanceTimersByTimeAsync(1000);
      await store.flush();
    }

    const doc = JSON.parse(fake.files.get(PATH) as string) as Doc;
    const items = new Map(doc.items.map((item) => [item.id, item]));
    expect([...items.keys()].sort(), `items, seed ${seed}`).toEqual([...expected.items.keys()].sort());
    for (const [id, want] of expected.items) {
      const got = items.get(id)!;
      expect({ title: got.title, ...(want.status ? { status: effectiveStatus(got) } : {}) }, `item ${id}, seed ${seed}`).toEqual(want);
    }
    expect(new Map(doc.notes.map((note) => [note.id, note.content])), `notes, seed ${seed}`).toEqual(expected.notes);
    // What the window shows is what the file holds.
    const shown = store.getSnapshot().activeProject!;
    expect(
      shown.items.map((i) => i.id),
      `shown, seed ${seed}`,
    ).toEqual(doc.items.map((i) => i.id));
    expect(
      shown.notes.map((n) => n.content),
      `shown notes, seed ${seed}`,
    ).toEqual(doc.notes.map((n) => n.content));
  } finally {
    stop();
    restore();
  }
}

describe('interleaved edits of this window and another program', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: Date.parse('2025-03-01T10:00:00.000Z') });
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  // Forty scenarios of 150 steps take a few seconds on an idle machine and several times that on a
  // busy one; the limit is for a hang, not for speed.
  it('lose nothing, over many random runs', async () => {
    for (let seed = 1; seed <= 40; seed++) await runScenario(seed, 150);
    expect(console.error).not.toHaveBeenCalled();
  }, 60_000);
});
