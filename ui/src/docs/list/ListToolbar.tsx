import { ArrowUpDown, Search, X } from 'lucide-react';
import { useTranslate } from '../../shell/i18n';
import type { ListSelection, SortMode } from './useListSelection';
import type { Menus } from './useMenus';

const SORT_LABELS = { name: 'notes.sortName', date: 'notes.sortDate', type: 'notes.sortType' } as const;

/** The list's search field and its sort menu. */
export function ListToolbar({ list, menus }: { list: ListSelection; menus: Menus }) {
  const t = useTranslate();
  const { search, setSearch, sort } = list;
  return (
    <div className="docs-list-toolbar">
      <div className="docs-search">
        <Search size={13} />
        <input
          placeholder={t('search.placeholder')}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          data-testid="docs-search"
        />
        {search && (
          <button type="button" className="docs-search-clear" onClick={() => setSearch('')} aria-label={t('common.close')}>
            <X size={12} />
          </button>
        )}
      </div>
      <div className="docs-sort-anchor">
        <button type="button" className="docs-icon-button" data-docs-menu title={t('notes.sort')} onClick={menus.toggleSort}>
          <ArrowUpDown size={14} />
        </button>
        {menus.sortOpen && (
          <div className="docs-menu docs-sort-menu" data-docs-menu role="menu">
            {sort.modes.map((mode: SortMode) => (
              <button
                type="button"
                role="menuitem"
                key={mode}
                className={sort.active === mode ? 'active' : undefined}
                onClick={() => {
                  sort.choose(mode);
                  menus.closeSort();
                }}
              >
                {t(SORT_LABELS[mode])}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
