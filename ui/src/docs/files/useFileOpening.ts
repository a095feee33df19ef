// Opening a listed file on a click: images and PDFs in the preview, anything else in its application
// once the time for a second click has passed.
import { useCallback, useEffect, useRef, useState } from 'react';
import { openFileExternal } from '../../lib/commands';
import { quietly } from '../../lib/quietly';
import { isImage, isPdf, type AssetRecord } from './fileList';

/**
 * How long a click on a file waits before opening it in its application: the desktop's default
 * double-click time, so that the double-click that renames the file opens nothing.
 */
export const OPEN_AFTER_CLICK_MS = 400;

export function useFileOpening(projectPath: string | null) {
  const [previewName, setPreviewName] = useState<string | null>(null);
  const pendingOpen = useRef<{ timer: ReturnType<typeof setTimeout>; open: () => void } | undefined>(undefined);
  const cancelPendingOpen = useCallback(() => {
    clearTimeout(pendingOpen.current?.timer);
    pendingOpen.current = undefined;
  }, []);
  useEffect(() => cancelPendingOpen, [projectPath, cancelPendingOpen]);

  /** A plain click on the file; `clickCount` is the click's count as the system gives it. */
  const clickFile = (file: AssetRecord, clickCount: number) => {
    // An application opens only after the time for a second click has passed: the second click
    // of a double-click (which renames) cancels it; a click elsewhere lets a waiting one go now.
    const waiting = pendingOpen.current;
    cancelPendingOpen();
    // A preview shown twice does no harm, so an image or a PDF shows on any click (also one the
    // system counts as the second of a double-click, such as a click right after a drag from there).
    const previewed = isImage(file.ext) || isPdf(file.ext);
    if (clickCount > 1 && !previewed) return;
    if (clickCount <= 1) waiting?.open();
    if (previewed) setPreviewName(file.name);
    else if (projectPath) {
      const absolute = `${projectPath}/${file.path}`;
      const open = () => quietly(() => openFileExternal(absolute, false));
      const timer = setTimeout(() => {
        pendingOpen.current = undefined;
        open();
      }, OPEN_AFTER_CLICK_MS);
      pendingOpen.current = { timer, open };
    }
  };

  const closePreview = useCallback(() => setPreviewName(null), []);
  /** The file is gone: its preview closes. */
  const forget = useCallback((name: string) => setPreviewName((shown) => (shown === name ? null : shown)), []);

  return { previewName, clickFile, cancelPendingOpen, closePreview, forget };
}
