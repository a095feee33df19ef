// The list pane's state: the tab shown, the search, the sort, collapsed groups and the selection made
// with Cmd/Ctrl- and Shift-clicks across what is listed.
import { useMemo, useState, type MouseEvent } from 'react';
import type { Note } from '../../project';
import { shownFiles, type AssetRecord } from '../files/fileList';
import { useRememberedChoice } from '../rememberedChoices';
import { documentGroups, listedIds } from './documentList';
import { EMPTY_SELECTION, selectRange, toggleSelected, type Selection } from './selection';

export type ListTab = 'documents' | 'files';
export type SortMode = 'name' | 'date' | 'type';

export function useListSelection(notes: Note[], files: AssetRecord[], favorites: Readonly<Record<string, boolean>> | undefined) {
  const [tab, setTab] = useRememberedChoice('tab');
  const [documentSort, setDocumentSort] = useRememberedChoice('documentSort');
  const [fileSort, setFileSort] = useRememberedChoice('fileSort');
  const [search, setSearch] = useState('');
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [collapsedGroups, setCollapsedGroups] = useState<ReadonlySet<string>>(new Set());

  const groups = useMemo(() => documentGroups(notes, search, documentSort), [notes, search, documentSort]);
  const shown = useMemo(() => shownFiles(files, search, fileSort, favorites), [files, search, fileSort, favorites]);

  const switchTab = (next: ListTab) => {
    setTab(next);
    setSearch('');
    setSelection(EMPTY_SELECTION);
  };

  const toggleGroup = (id: string) =>
    setCollapsedGroups((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  /**
   * A Cmd/Ctrl-click adds or removes the entry, a Shift-click adds the range from the last one, in
   * the order of the tab the entry is listed on. Answers whether the click was one of them.
   */
  const selectByClick = (id: string, on: ListTab, event: MouseEvent): boolean => {
    if (event.ctrlKey || event.metaKey) setSelection((current) => toggleSelected(current, id));
    else if (event.shiftKey) {
      const listed = on === 'documents' ? listedIds(groups, collapsedGroups) : shown.map((file) => file.name);
      setSelection((current) => selectRange(current, id, listed));
    } else return false;
    return true;
  };

  const sort = {
    modes: tab === 'documents' ? (['name', 'date'] as const) : (['date', 'name', 'type'] as const),
    active: tab === 'documents' ? documentSort : fileSort,
    choose: (mode: SortMode) => {
      if (tab === 'documents') setDocumentSort(mode as 'name' | 'date');
      else setFileSort(mode);
    },
  };

  return {
    tab,
    switchTab,
    search,
    setSearch,
    sort,
    groups,
    shownFiles: shown,
    collapsedGroups,
    toggleGroup,
    selected: selection.ids,
    selectByClick,
    clearSelection: () => setSelection(EMPTY_SELECTION),
  };
}

export type ListSelection = ReturnType<typeof useListSelection>;
