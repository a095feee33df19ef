import { ChevronDown, ChevronRight, Send } from 'lucide-react';
import { useState } from 'react';
import { useTranslate } from '../../shell/i18n';
import type { DelegationOutcome } from '../../agents/delegation';
import { notSentText } from '../../agents/notices';
import { priorityColor, subtasksOf } from '../board/boardLogic';
import { StatusIcon } from '../board/ItemRow';
import type { Item, Phase } from '../../project/types';
import { PanelHeader, type PanelFrameProps } from '../../shell/panel/PanelHeader';
import { panelItems, phasesInOrder } from './panelLogic';
import './sidePanel.css';

export interface TasksSidePanelProps extends PanelFrameProps {
  phases: readonly Phase[];
  items: readonly Item[];
  onToggleItem(id: string): void;
  /** These hand work to the coding agent; the outcome says why nothing was sent, when that is so. */
  onDelegateItem(item: Item): void | Promise<DelegationOutcome>;
  onDelegatePhase(phase: Phase): void | Promise<DelegationOutcome>;
  codeAgent: string;
  /** Delegated items whose coding agent waits for an answer in its terminal. */
  waitingItemIds?: ReadonlySet<string>;
}

/** A compact board beside the main area: statuses, descriptions, subtasks and delegation. */
export function TasksSidePanel(props: TasksSidePanelProps) {
  const t = useTranslate();
  const { phases, items } = props;
  const [expandedPhases, setExpandedPhases] = useState(() => new Set(phases.map((phase) => phase.id)));
  const [expandedItems, setExpandedItems] = useState<Set<string>>(() => new Set());
  const toggle = (set: Set<string>, id: string) => {
    const next = new Set(set);
    if (!next.delete(id)) next.add(id);
    return next;
  };
  const [notice, setNotice] = useState<string | null>(null);
  const delegate = async (outcome: void | Promise<DelegationOutcome>) => {
    setNotice(null);
    setNotice(notSentText(await outcome, t));
  };
  const delegateLabel = t(props.codeAgent === 'aider' ? 'roadmap.delegateToAider' : 'roadmap.delegateToClaudeCode');

  const row = (item: Item, subtask: boolean) => {
    const subtasks = subtask ? [] : subtasksOf(items, item.id);
    const done = item.status === 'done';
    return (
      <div className={`panel-task${subtask ? ' subtask' : ''}`} data-testid="panel-task" data-item-id={item.id}>
        <button
          type="button"
          className="panel-icon"
          onClick={() => props.onToggleItem(item.id)}
          title={item.status}
          data-testid="panel-task-status"
        >
          <StatusIcon status={item.status} />
        </button>
        <span
          className={`panel-task-title${done ? ' done' : ''}${subtasks.length > 0 ? ' expandable' : ''}`}
          onClick={() => subtasks.length > 0 && setExpandedItems((set) => toggle(set, item.id))}
          data-testid="panel-task-title"
        >
          {item.title}
        </span>
        {props.waitingItemIds?.has(item.id) && (
          <span className="panel-agent-waiting" data-testid="panel-agent-waiting">
            {t('roadmap.agentWaiting')}
          </span>
        )}
        {!subtask && (
          <span className="panel-priority" style={{ color: priorityColor(item.priority) }}>
            {item.priority.charAt(0).toUpperCase()}
          </span>
        )}
        {subtasks.length > 0 && (
          <span className="panel-count">
            {subtasks.filter((sub) => sub.status === 'done').length}/{subtasks.length}
          </span>
        )}
        <button
          type="button"
          className="panel-icon quiet"
          title={delegateLabel}
          onClick={() => void delegate(props.onDelegateItem(item))}
          data-testid="panel-delegate-item"
        >
          <Send size={12} />
        </button>
      </div>
    );
  };

  return (
    <div className="side-panel-content" data-testid="tasks-side-panel">
      <PanelHeader isPinned={props.isPinned} onTogglePin={props.onTogglePin} onClose={props.onClose}>
        <span className="panel-title">{t('sidebar.roadmap')}</span>
      </PanelHeader>
      <div className="panel-body">
        {notice && (
          <div className="panel-notice" role="status" data-testid="panel-delegate-notice">
            {notice}
          </div>
        )}
        {phases.length === 0 && <div className="panel-empty">{t('roadmap.title')}: —</div>}
        {phasesInOrder(phases).map((phase) => {
          const expanded = expandedPhases.has(phase.id);
          const all = items.filter((item) => item.phase === phase.id);
          return (
            <section key={phase.id} className="panel-phase" data-testid="panel-phase">
              <div
                className="panel-phase-header"
                role="button"
                tabIndex={0}
                onClick={() => setExpandedPhases((set) => toggle(set, phase.id))}
                onKeyDown={(event) => {
                  if (event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ')) {
                    event.preventDefault();
                    setExpandedPhases((set) => toggle(set, phase.id));
                  }
                }}
              >
                {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                <span className="panel-phase-name">{phase.name}</span>
                <span className="panel-count">
                  {all.filter((item) => item.status === 'done').length}/{all.length}
                </span>
                <button
                  type="button"
                  className="panel-icon quiet"
                  title={delegateLabel}
                  onClick={(event) => {
                    event.stopPropagation();
                    void delegate(props.onDelegatePhase(phase));
                  }}
                  data-testid="panel-delegate-phase"
                >
                  <Send size={12} />
                </button>
              </div>
              {expanded &&
                panelItems(items, phase.id).map((item) => (
                  <div key={item.id}>
                    {row(item, false)}
                    {expandedItems.has(item.id) && item.description && <div className="panel-description">{item.description}</div>}
                    {subtasksOf(items, item.id).map((sub) => (
                      <div key={sub.id}>{row(sub, true)}</div>
                    ))}
                  </div>
                ))}
            </section>
          );
        })}
      </div>
    </div>
  );
}
