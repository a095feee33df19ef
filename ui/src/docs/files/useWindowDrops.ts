// Files dropped onto the window: the overlay while a drag from outside is over it, and the import
// of what the host reports dropped. A drag that starts in the file list is no import.
import { useEffect, useMemo, useRef, useState } from 'react';
import { listen } from '../../lib/events';
import { importSideBySide, type ImportFailure } from './assets';

/** How long a drag from the file list keeps the drop overlay away after it ended. */
const LIST_DRAG_GRACE_MS = 100;

export interface WindowDropOptions {
  projectPath: string | null;
  /**
   * Files dropped onto the window are imported by one Docs view only (the main one), so that a
   * second view in a split pane does not import them again.
   */
  importsDrops: boolean;
  reload(): Promise<void>;
  reportFailure(failure: ImportFailure): void;
}

export function useWindowDrops({ projectPath, importsDrops, reload, reportFailure }: WindowDropOptions) {
  const [dropOver, setDropOver] = useState(false);
  const listDrag = useRef<{ active: boolean; timer?: ReturnType<typeof setTimeout> }>({ active: false });
  const latest = useRef({ reload, reportFailure });
  latest.current = { reload, reportFailure };

  useEffect(() => {
    if (!projectPath) return;
    const fromOutside = (event: DragEvent) => !listDrag.current.active && [...(event.dataTransfer?.types ?? [])].includes('Files');
    const onOver = (event: DragEvent) => {
      if (!fromOutside(event)) return;
      // Without this the web view would open the file itself.
      event.preventDefault();
      setDropOver(true);
    };
    const onLeave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDropOver(false);
    };
    const onDrop = (event: DragEvent) => {
      if (fromOutside(event)) event.preventDefault();
      setDropOver(false);
    };
    window.addEventListener('dragenter', onOver);
    window.addEventListener('dragover', onOver);
    window.addEventListener('dragleave', onLeave);
    window.addEventListener('drop', onDrop);
    let unlisten = () => {};
    if (importsDrops) {
      try {
        unlisten = listen('drag-drop', (payload) => {
          setDropOver(false);
          let paths: unknown;
          try {
            paths = (JSON.parse(payload) as { paths?: unknown }).paths;
          } catch {
            return;
          }
          if (!Array.isArray(paths) || listDrag.current.active) return;
          const strings = paths.filter((path): path is string => typeof path === 'string');
          void importSideBySide(projectPath, strings, () => latest.current.reload()).then((failures) => {
            if (failures.length > 0) latest.current.reportFailure(failures[0]);
          });
        });
      } catch {
        // no host
      }
    }
    return () => {
      window.removeEventListener('dragenter', onOver);
      window.removeEventListener('dragover', onOver);
      window.removeEventListener('dragleave', onLeave);
      window.removeEventListener('drop', onDrop);
      unlisten();
    };
  }, [projectPath, importsDrops]);

  // A drag from the file list: its drop is no import, also for a moment after it ended.
  const listDragHandlers = useMemo(
    () => ({
      onListDragStart: () => {
        clearTimeout(listDrag.current.timer);
        listDrag.current.active = true;
      },
      onListDragEnd: () => {
        listDrag.current.timer = setTimeout(() => (listDrag.current.active = false), LIST_DRAG_GRACE_MS);
      },
    }),
    [],
  );

  return { dropOver, ...listDragHandlers };
}
