// Opening a project: the picker (shown by itself once when there are projects but none is active)
// and the folder chooser.
import { useCallback, useEffect, useRef, useState } from 'react';
import { openDialog } from '../lib/dialog';
import type { ProjectStoreApi } from '../project/useProjectStore';
import { useTranslate } from '../shell/i18n';
import { folderDisplayName } from './folderName';

/** `ready`: false while the window may still get a project of its own (a restored one). */
export function useProjectOpening(store: ProjectStoreApi, ready = true) {
  const t = useTranslate();
  const [pickerOpen, setPickerOpen] = useState(false);
  const pickerAutoShown = useRef(false);
  const latest = useRef(store);
  useEffect(() => {
    latest.current = store;
  });

  const { loaded, activeProject } = store;
  const projectCount = store.projects.length;
  useEffect(() => {
    if (pickerAutoShown.current || !loaded || !ready) return;
    if (projectCount > 0 && !activeProject) {
      pickerAutoShown.current = true;
      setPickerOpen(true);
    }
  }, [loaded, projectCount, activeProject, ready]);

  /** Asks for a folder and makes it the active project, known or new. */
  const chooseFolder = useCallback(async () => {
    let answer: string | string[] | null;
    try {
      answer = await openDialog({ directory: true, multiple: false, title: t('project.selectFolder') });
    } catch (error) {
      console.error('[App] the folder chooser failed:', error);
      return;
    }
    if (typeof answer !== 'string') return;
    const current = latest.current;
    const existing = current.projects.find((project) => project.path === answer);
    if (existing) current.setActiveProjectId(existing.id);
    else current.createProject(folderDisplayName(answer), answer);
    setPickerOpen(false);
  }, [t]);

  /** The project button: the picker, or straight to the folder chooser while there is no project. */
  const openProject = useCallback(() => {
    if (latest.current.projects.length === 0) void chooseFolder();
    else setPickerOpen(true);
  }, [chooseFolder]);

  const selectProject = useCallback((id: string) => {
    latest.current.setActiveProjectId(id);
    setPickerOpen(false);
  }, []);
  const closePicker = useCallback(() => setPickerOpen(false), []);

  return { pickerOpen, chooseFolder, openProject, selectProject, closePicker };
}
