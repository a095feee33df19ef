import { ChevronsDownUp, ChevronsUpDown, ListTree, Plus, Search, X } from 'lucide-react';
import { useTranslate } from '../../shell/i18n';
import type { SortMode } from './boardLogic';
import { SortMenu } from './SortMenu';

interface BoardHeaderProps {
  search: string;
  onSearch(text: string): void;
  showSubtasks: boolean;
  onToggleSubtasks(): void;
  anyExpanded: boolean;
  onToggleAllPhases(): void;
  sortMode: SortMode;
  onSort(mode: SortMode): void;
  onAddPhase(): void;
}

/** The board's title row: search, what is shown, the sort and a new phase. */
export function BoardHeader(props: BoardHeaderProps) {
  const t = useTranslate();
  const { search, onSearch, showSubtasks, anyExpanded } = props;
  return (
    <header className="board-header">
      <h2>{t('roadmap.title')}</h2>
      <div className="board-search">
        <Search size={13} />
        <input
          value={search}
          placeholder={t('roadmap.search')}
          onChange={(event) => onSearch(event.target.value)}
          data-testid="board-search"
        />
        {search && (
          <button type="button" className="board-icon" onClick={() => onSearch('')} aria-label={t('common.close')}>
            <X size={12} />
          </button>
        )}
      </div>
      <button
        type="button"
        className={`board-icon${showSubtasks ? ' active' : ''}`}
        title={t(showSubtasks ? 'roadmap.hideSubtasks' : 'roadmap.showSubtasks')}
        onClick={props.onToggleSubtasks}
        data-testid="toggle-subtasks"
      >
        <ListTree size={15} />
      </button>
      <button
        type="button"
        className="board-icon"
        title={t(anyExpanded ? 'roadmap.collapseAll' : 'roadmap.expandAll')}
        onClick={props.onToggleAllPhases}
        data-testid="toggle-all-phases"
      >
        {anyExpanded ? <ChevronsDownUp size={15} /> : <ChevronsUpDown size={15} />}
      </button>
      <SortMenu sortMode={props.sortMode} onSort={props.onSort} />
      <button type="button" className="button primary" onClick={props.onAddPhase} data-testid="add-phase">
        <Plus size={13} /> {t('roadmap.addPhase')}
      </button>
    </header>
  );
}
