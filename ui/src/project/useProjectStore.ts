import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type { ProjectStore, ProjectStoreSnapshot } from './projectStore';

const OPERATIONS = [
  'setActiveProjectId',
  'createProject',
  'deleteProject',
  'toggleFavorite',
  'addPhase',
  'updatePhase',
  'deletePhase',
  'reorderPhases',
  'addItem',
  'toggleItem',
  'setItemStatus',
  'updateItem',
  'deleteItem',
  'reorderItems',
  'linkItemToNote',
  'unlinkItemFromNote',
  'addNote',
  'updateNote',
  'deleteNote',
  'updateAssetColor',
  'toggleAssetFavorite',
  'updateChatMessages',
  'backUpAndResetData',
  'restoreWindowCopy',
] as const satisfies readonly (keyof ProjectStore)[];

export type ProjectStoreOperations = Pick<ProjectStore, (typeof OPERATIONS)[number]>;

/** The values and operations the App root hands to the views (and to the assistant). */
export type ProjectStoreApi = ProjectStoreSnapshot & ProjectStoreOperations & { flush(): Promise<void> };

/** What a store shows before it has read the project list (a new store's own first snapshot). */
const NOT_LOADED: ProjectStoreSnapshot = {
  projects: [],
  activeProjectId: null,
  loaded: false,
  activeProject: null,
  favoriteProjects: [],
  recentProjects: [],
  otherProjects: [],
  activeDataError: null,
};

const noSubscription = () => () => {};
const notLoaded = () => NOT_LOADED;

/**
 * The window's store, or the promise of it. The store's code (with the merging and saving of project
 * data) is not part of the first window's script: a window paints its frame first, and the store
 * arrives from the app's own bundle while it does. Until then the window shows no project, as a
 * new store does before it has read the list.
 */
class StoreSlot {
  store: ProjectStore | null;
  readonly ready: Promise<ProjectStore | null>;

  constructor(create: (() => ProjectStore) | undefined) {
    if (create) {
      this.store = create();
      this.ready = Promise.resolve(this.store);
    } else {
      this.store = null;
      this.ready = import('./projectStore').then(
        ({ ProjectStore: Store }) => (this.store = new Store()),
        (error: unknown) => {
          console.error('[Store] the project store could not be loaded:', error);
          return null;
        },
      );
    }
  }
}

/** The project store of this window, created once by the App root. */
export function useProjectStore(create?: () => ProjectStore): ProjectStoreApi {
  const [slot] = useState(() => new StoreSlot(create));
  const [store, setStore] = useState(slot.store);
  useEffect(() => {
    if (!store) void slot.ready.then(setStore);
  }, [slot, store]);
  useEffect(() => {
    if (!store) return undefined;
    const detach = store.attach();
    return () => {
      detach();
      // Nothing waits for a timer of a store whose window content is gone.
      void store.flush();
    };
  }, [store]);
  const snapshot = useSyncExternalStore(
    store?.subscribe ?? noSubscription,
    store?.getSnapshot ?? notLoaded,
    store?.getSnapshot ?? notLoaded,
  );
  const operations = useMemo(() => {
    // An operation asked for before the store has arrived (nothing on screen offers one then, but a
    // folder chosen in a dialog may come back early) runs once it is there, in the order asked.
    const call = (name: (typeof OPERATIONS)[number]) =>
      ((...args: never[]) => {
        if (slot.store) return (slot.store[name] as (...a: never[]) => unknown)(...args);
        const later = slot.ready.then((loaded) => (loaded?.[name] as ((...a: never[]) => unknown) | undefined)?.(...args));
        return name === 'backUpAndResetData' || name === 'restoreWindowCopy' ? later : undefined;
      }) as ProjectStoreOperations[typeof name];
    const picked = Object.fromEntries(OPERATIONS.map((name) => [name, call(name)])) as unknown as ProjectStoreOperations;
    return { ...picked, flush: async () => (await slot.ready)?.flush() };
  }, [slot]);
  return useMemo(() => ({ ...snapshot, ...operations }), [snapshot, operations]);
}
