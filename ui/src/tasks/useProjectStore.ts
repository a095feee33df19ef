import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { ProjectStore, type ProjectStoreSnapshot } from './projectStore';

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

/** The project store of this window, created once by the App root. */
export function useProjectStore(create: () => ProjectStore = () => new ProjectStore()): ProjectStoreApi {
  const [store] = useState(create);
  useEffect(() => {
    const detach = store.attach();
    return () => {
      detach();
      // Nothing waits for a timer of a store whose window content is gone.
      void store.flush();
    };
  }, [store]);
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  const operations = useMemo(() => {
    const picked = Object.fromEntries(OPERATIONS.map((name) => [name, store[name]])) as unknown as ProjectStoreOperations;
    return { ...picked, flush: () => store.flush() };
  }, [store]);
  return useMemo(() => ({ ...snapshot, ...operations }), [snapshot, operations]);
}
