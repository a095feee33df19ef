import type { CSSProperties } from 'react';
import { FileText, ListTodo, Plus, SquareTerminal } from 'lucide-react';
import { useTranslate } from '../shell/i18n';
import type { Tab } from './workspaceModel';

export interface SplitPickerProps {
  /** The Tasks and Docs views are offered only with a project open. */
  projectOpen: boolean;
  /** The tabs that may move into the second pane (every tab but the active one). */
  tabs: readonly Tab[];
  focused: boolean;
  style: CSSProperties;
  onFocus(): void;
  onShowView(view: 'tasks' | 'docs'): void;
  onShowTab(id: string): void;
  onNewTerminal(): void;
}

/** What the empty second pane of a split offers: a view, another tab, or a new terminal. */
export function SplitPicker(props: SplitPickerProps) {
  const t = useTranslate();
  return (
    <div className={`terminal-picker${props.focused ? ' focused' : ''}`} style={props.style} onMouseDownCapture={props.onFocus}>
      <div className="terminal-picker-title">{t('terminal.selectView')}</div>
      <div className="terminal-picker-choices">
        {props.projectOpen && (
          <button type="button" onClick={() => props.onShowView('tasks')}>
            <ListTodo size={14} /> {t('sidebar.roadmap')}
          </button>
        )}
        {props.projectOpen && (
          <button type="button" onClick={() => props.onShowView('docs')}>
            <FileText size={14} /> {t('sidebar.knowledge')}
          </button>
        )}
        {props.tabs.map((tab) => (
          <button type="button" key={tab.id} onClick={() => props.onShowTab(tab.id)}>
            <SquareTerminal size={14} /> {tab.name}
          </button>
        ))}
        <button type="button" onClick={props.onNewTerminal}>
          <Plus size={14} /> {t('terminal.newTerminal')}
        </button>
      </div>
    </div>
  );
}
