import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { settingsDocument } from '../shell/settings/settingsDocument';
import { FakeProjectHost } from '../testing/fakeProjectHost';
import { useProjectStore } from './useProjectStore';

let fake: FakeProjectHost;
let restore = () => {};
beforeEach(() => {
  fake = new FakeProjectHost();
  restore = fake.install();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  await settingsDocument.idle();
  restore();
  vi.restoreAllMocks();
});

const listed = () => (fake.settings().projects as { name: string; path: string }[] | undefined)?.map((p) => `${p.name} ${p.path}`);

describe('a window that brings no store of its own', () => {
  it('shows no project until its store has arrived and read the list, then the listed ones', async () => {
    fake.settingsText = JSON.stringify({ projects: [{ id: 'a', name: 'Shop', path: '/work/shop' }], activeProjectId: 'a' });
    const { result } = renderHook(() => useProjectStore());
    expect(result.current).toMatchObject({ loaded: false, projects: [], activeProject: null, activeDataError: null });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.projects.map((p) => p.name)).toEqual(['Shop']);
  });

  it('keeps what was asked of it before its store arrived, in order, and a flush waits for it', async () => {
    const { result } = renderHook(() => useProjectStore());
    expect(result.current.loaded).toBe(false);
    let flushed = false;
    act(() => {
      result.current.createProject('Shop', '/work/shop');
      result.current.createProject('Blog', '/work/blog');
      void result.current.flush().then(() => (flushed = true));
    });
    await waitFor(() => expect(flushed).toBe(true));
    expect(listed()).toEqual(['Shop /work/shop', 'Blog /work/blog']);
    expect(result.current.activeProject?.name).toBe('Blog');
    // Once there, operations reach the store at once.
    const blog = result.current.activeProject!.id;
    act(() => result.current.toggleFavorite(blog));
    expect(result.current.favoriteProjects.map((p) => p.name)).toEqual(['Blog']);
  });
});
