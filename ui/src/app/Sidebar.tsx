import type { ReactNode } from 'react';
import { AppWindow, BookOpen, FolderOpen, ListTodo, PanelLeftClose, PanelLeftOpen, Settings } from 'lucide-react';
import { useTranslate } from '../shell/i18n';

export type ViewName = 'terminal' | 'tasks' | 'docs' | 'settings';

export interface SidebarProps {
  currentView: ViewName;
  onViewChange(view: ViewName): void;
  /** The active project's name; empty or absent when none is open. */
  projectName?: string | null;
  onOpenProject(): void;
  onNewWindow(): void;
  collapsed: boolean;
  onToggleCollapse(): void;
}

const TerminalGlyph = () => (
  <span className="sidebar-glyph" aria-hidden="true">
    &gt;_
  </span>
);

interface ButtonProps {
  icon: ReactNode;
  label: string;
  title?: string;
  active?: boolean;
  collapsed: boolean;
  onClick(): void;
  testId: string;
}

function SidebarButton({ icon, label, title, active, collapsed, onClick, testId }: ButtonProps) {
  return (
    <button
      type="button"
      className={`sidebar-button${active ? ' active' : ''}`}
      title={collapsed ? label : title}
      aria-label={label}
      aria-pressed={active}
      onClick={onClick}
      data-testid={testId}
    >
      {icon}
      {!collapsed && <span className="sidebar-label">{label}</span>}
    </button>
  );
}

/** The navigation at the left: the views, the project button, a new window and the settings. */
export function Sidebar(props: SidebarProps) {
  const t = useTranslate();
  const { currentView, onViewChange, projectName, collapsed } = props;
  const projectLabel = projectName || `${t('sidebar.openProject')}...`;
  return (
    <nav className={`sidebar${collapsed ? ' collapsed' : ''}`} data-testid="sidebar">
      <div className="sidebar-header">
        {!collapsed && (
          <span className="sidebar-brand">
            <span className="sidebar-logo" aria-hidden="true">
              B
            </span>
            Brindlewick
          </span>
        )}
        <button
          type="button"
          className="sidebar-collapse"
          onClick={props.onToggleCollapse}
          aria-label={collapsed ? t('shell.expandSidebar') : t('shell.collapseSidebar')}
          title={collapsed ? t('shell.expandSidebar') : t('shell.collapseSidebar')}
          data-testid="sidebar-collapse"
        >
          {collapsed ? <PanelLeftOpen size={16} /> : <PanelLeftClose size={16} />}
        </button>
      </div>
      <div className="sidebar-views">
        <SidebarButton
          icon={<TerminalGlyph />}
          label={t('sidebar.terminal')}
          active={currentView === 'terminal'}
          collapsed={collapsed}
          onClick={() => onViewChange('terminal')}
          testId="nav-terminal"
        />
        <SidebarButton
          icon={<ListTodo size={16} />}
          label={t('sidebar.roadmap')}
          active={currentView === 'tasks'}
          collapsed={collapsed}
          onClick={() => onViewChange('tasks')}
          testId="nav-tasks"
        />
        <SidebarButton
          icon={<BookOpen size={16} />}
          label={t('sidebar.knowledge')}
          active={currentView === 'docs'}
          collapsed={collapsed}
          onClick={() => onViewChange('docs')}
          testId="nav-docs"
        />
      </div>
      <div className="sidebar-bottom">
        <SidebarButton
          icon={<FolderOpen size={16} />}
          label={projectLabel}
          title={projectName || t('sidebar.openProject')}
          active={!!projectName}
          collapsed={collapsed}
          onClick={props.onOpenProject}
          testId="project-button"
        />
        <SidebarButton
          icon={<AppWindow size={16} />}
          label={t('sidebar.newWindow')}
          collapsed={collapsed}
          onClick={props.onNewWindow}
          testId="new-window"
        />
        <SidebarButton
          icon={<Settings size={16} />}
          label={t('sidebar.settings')}
          active={currentView === 'settings'}
          collapsed={collapsed}
          onClick={() => onViewChange('settings')}
          testId="nav-settings"
        />
      </div>
    </nav>
  );
}
