import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { FileText, Flag, ListTodo, Search, SquareTerminal, type LucideIcon } from 'lucide-react';
import { useTranslate, type TranslationKey } from '../../shell/i18n';
import type { TerminalSearchResult } from '../../terminal/workspaceHandle';
import { Modal } from '../Modal';
import { moveSelection, searchEverything, type ResultType, type SearchableProject, type SearchResult } from './searchLogic';

/** The palette searches this long after the last keystroke. */
export const QUERY_DELAY_MS = 150;

const GROUPS: readonly { type: ResultType; heading: TranslationKey; label: TranslationKey; icon: LucideIcon }[] = [
  { type: 'terminal', heading: 'search.terminals', label: 'search.terminal', icon: SquareTerminal },
  { type: 'note', heading: 'search.documents', label: 'search.document', icon: FileText },
  { type: 'item', heading: 'search.tasks', label: 'search.task', icon: ListTodo },
  { type: 'phase', heading: 'search.phases', label: 'search.phase', icon: Flag },
];

interface SearchPaletteProps {
  project: SearchableProject;
  searchTerminals(query: string): TerminalSearchResult[];
  onNavigate(result: SearchResult): void;
  onClose(): void;
}

/** The modal search box over the window: one input and the results grouped by kind. */
export function SearchPalette({ project, searchTerminals, onNavigate, onClose }: SearchPaletteProps) {
  const t = useTranslate();
  const [input, setInput] = useState('');
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => inputRef.current?.focus(), []);
  useEffect(() => {
    const timer = setTimeout(() => setQuery(input), QUERY_DELAY_MS);
    return () => clearTimeout(timer);
  }, [input]);

  // Terminal buffers are read when the query changes, not on every render.
  const results = useMemo(() => searchEverything(query, project, searchTerminals), [query, project, searchTerminals]);
  useEffect(() => setSelected(0), [query]);

  const choose = (result: SearchResult) => {
    onNavigate(result);
    onClose();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setSelected((index) => moveSelection(index, event.key === 'ArrowDown' ? 1 : -1, results.length));
    } else if (event.key === 'Enter' && results[selected]) {
      event.preventDefault();
      choose(results[selected]);
    }
  };

  let row = 0;
  return (
    <Modal onDismiss={onClose} className="palette" testId="palette">
      <div className="palette-input-row">
        <Search size={16} />
        <input
          ref={inputRef}
          className="palette-input"
          data-testid="palette-input"
          value={input}
          placeholder={t('search.placeholder')}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
        />
      </div>
      <div className="palette-results" data-testid="palette-results">
        {GROUPS.map(({ type, heading, label, icon: Icon }) => {
          const group = results.filter((result) => result.type === type);
          if (group.length === 0) return null;
          return (
            <div key={type} className="palette-group">
              <div className="palette-heading">{t(heading)}</div>
              {group.map((result) => {
                const index = row++;
                return (
                  <div
                    key={`${result.type}:${result.id}`}
                    className={`palette-row${index === selected ? ' selected' : ''}`}
                    data-testid="palette-row"
                    data-type={result.type}
                    onMouseMove={() => setSelected(index)}
                    onClick={() => choose(result)}
                  >
                    <Icon size={15} className="palette-icon" />
                    <div className="palette-text">
                      <div className="palette-title">{result.title}</div>
                      {result.subtitle && <div className="palette-subtitle">{result.subtitle}</div>}
                    </div>
                    <span className="palette-type">{t(label)}</span>
                  </div>
                );
              })}
            </div>
          );
        })}
        {query !== '' && results.length === 0 && <div className="palette-empty">{t('search.noResults')}</div>}
      </div>
    </Modal>
  );
}
