// The window's life with the host: the close guard and quitting, the status file, the title with
// the waiting terminals, and a clicked desktop notification bringing its terminal forward.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { exitApp, writeZephraStatus } from '../lib/commands';
import { onNotificationActivated } from '../lib/notifications';
import { quietly } from '../lib/quietly';
import { onCloseRequested, setWindowTitle } from '../lib/window';
import type { ProjectStoreApi } from '../project/useProjectStore';
import { useTranslate } from '../shell/i18n';
import type { TerminalActivityStore } from '../terminal/activity/activityStore';
import { windowTitle } from './folderName';

/** Pending saves get this long to finish before the application ends. */
const QUIT_FLUSH_LIMIT_MS = 2000;

interface WindowLifecycle {
  store: ProjectStoreApi;
  activity: TerminalActivityStore;
  /** A desktop notification for terminal `id` was clicked (the host has raised this window). */
  onNotificationClicked(id: string): void;
  /** Sends the window's part of the saved session before the app ends. */
  flushSession?(): Promise<void>;
}

export function useWindowLifecycle({ store, activity, onNotificationClicked, flushSession }: WindowLifecycle) {
  const t = useTranslate();
  const [closeConfirmOpen, setCloseConfirmOpen] = useState(false);
  // Callbacks that outlive a render read the latest values from here.
  const latest = useRef({ store, onNotificationClicked, flushSession });
  useEffect(() => {
    latest.current = { store, onNotificationClicked, flushSession };
  });

  const quit = useCallback(async () => {
    // Changes made within the last moments are written before the process ends.
    const { store, flushSession } = latest.current;
    const saved = Promise.all([store.flush(), flushSession?.()]);
    await Promise.race([saved, new Promise((resolve) => setTimeout(resolve, QUIT_FLUSH_LIMIT_MS))]);
    quietly(exitApp);
  }, []);

  // The close guard comes first, before anything the page shows can suggest it is ready.
  useEffect(() => {
    try {
      return onCloseRequested((request) => {
        request.preventDefault();
        if (latest.current.store.activeProject) setCloseConfirmOpen(true);
        else void quit();
      });
    } catch (error) {
      console.error('[App] cannot guard the window close:', error);
      return undefined;
    }
  }, [quit]);

  useEffect(() => quietly(writeZephraStatus), []);

  const projectName = store.activeProject?.name ?? null;
  const waiting = useSyncExternalStore(activity.subscribe, activity.waitingCount);
  const waitingText = waiting > 0 ? t('app.waitingCount', { count: waiting }) : null;
  useEffect(() => quietly(() => setWindowTitle(windowTitle(projectName, waitingText))), [projectName, waitingText]);

  useEffect(() => {
    try {
      return onNotificationActivated((terminalId) => latest.current.onNotificationClicked(terminalId));
    } catch (error) {
      console.warn('[App] notifications cannot bring their tab forward:', error);
      return undefined;
    }
  }, []);

  const cancelClose = useCallback(() => setCloseConfirmOpen(false), []);
  return { closeConfirmOpen, cancelClose, quit };
}
