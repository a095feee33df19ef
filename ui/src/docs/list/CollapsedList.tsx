import { ChevronsRight, FileText, Plus, Upload } from 'lucide-react';
import { useTranslate } from '../../shell/i18n';
import type { Menus } from './useMenus';

export const COLLAPSED_LIST_WIDTH = 44;

interface CollapsedListProps {
  menus: Menus;
  canImport: boolean;
  onExpand(): void;
  onNewDocument(): void;
  onImport(): void;
}

/** The list pane folded to a strip: a button to open it again and the add menu. */
export function CollapsedList({ menus, canImport, onExpand, onNewDocument, onImport }: CollapsedListProps) {
  const t = useTranslate();
  return (
    <div className="docs-list-pane collapsed" style={{ width: COLLAPSED_LIST_WIDTH }} data-testid="docs-list-pane">
      <button type="button" className="docs-icon-button" title={t('notes.expandList')} onClick={onExpand}>
        <ChevronsRight size={16} />
      </button>
      <div className="docs-add-menu-anchor">
        <button type="button" className="docs-icon-button" data-docs-menu title="+" onClick={menus.toggleAdd}>
          <Plus size={16} />
        </button>
        {menus.addOpen && (
          <div className="docs-menu docs-add-menu" data-docs-menu role="menu">
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                onNewDocument();
                menus.closeAdd();
              }}
            >
              <FileText size={14} />
              {t('notes.newDocument')}
            </button>
            {canImport && (
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  menus.closeAdd();
                  onImport();
                }}
              >
                <Upload size={14} />
                {t('notes.importFile')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
