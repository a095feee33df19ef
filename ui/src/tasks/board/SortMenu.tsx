import { ArrowUpDown, Check } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { useTranslate, type TranslationKey } from '../../shell/i18n';
import { useOutsideClick } from '../../shell/useOutsideClick';
import { SORT_MODES, type SortMode } from './boardLogic';

const capitalised = (mode: string) => mode[0].toUpperCase() + mode.slice(1);

/** The board's sort button and the menu of sort modes it opens. */
export function SortMenu({ sortMode, onSort }: { sortMode: SortMode; onSort(mode: SortMode): void }) {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useOutsideClick(open, close, [anchor]);

  return (
    <span className="board-menu-anchor" ref={anchor}>
      <button type="button" className="button" onClick={() => setOpen((value) => !value)} data-testid="sort-button">
        <ArrowUpDown size={13} /> {t('roadmap.sort')}
      </button>
      {open && (
        <div className="board-menu right" role="menu" data-testid="sort-menu">
          {SORT_MODES.map((mode) => (
            <button
              key={mode}
              type="button"
              role="menuitemradio"
              aria-checked={sortMode === mode}
              onClick={() => {
                onSort(mode);
                close();
              }}
            >
              <span className="board-check">{sortMode === mode && <Check size={13} />}</span>
              {t(`roadmap.sort${capitalised(mode)}` as TranslationKey)}
            </button>
          ))}
        </div>
      )}
    </span>
  );
}
