import { FolderOpen, Star, X } from 'lucide-react';
import { useTranslate } from '../shell/i18n';
import type { Project } from '../project';
import { Modal } from './Modal';

export interface ProjectPickerProps {
  favoriteProjects: readonly Project[];
  recentProjects: readonly Project[];
  otherProjects: readonly Project[];
  activeProjectId: string | null;
  onSelect(id: string): void;
  onToggleFavorite(id: string): void;
  onRemove(id: string): void;
  onOpenFolder(): void;
  onClose(): void;
}

/** The list of known projects in three groups, with a way to open another folder. */
export function ProjectPicker(props: ProjectPickerProps) {
  const t = useTranslate();
  const groups = [
    { key: 'favorites', title: t('project.favorites'), projects: props.favoriteProjects },
    { key: 'recent', title: t('project.recent'), projects: props.recentProjects },
    { key: 'projects', title: t('project.projects'), projects: props.otherProjects },
  ].filter((group) => group.projects.length > 0);

  return (
    <Modal onDismiss={props.onClose} className="picker" testId="project-picker" label={t('project.choose')}>
      <h2>{t('project.choose')}</h2>
      <div className="picker-groups">
        {groups.map((group) => (
          <section key={group.key} data-testid={`picker-${group.key}`}>
            <h3>{group.title}</h3>
            <ul>
              {group.projects.map((project) => (
                <li
                  key={project.id}
                  className={`picker-row${project.id === props.activeProjectId ? ' active' : ''}`}
                  onClick={() => props.onSelect(project.id)}
                  data-testid="picker-row"
                  data-path={project.path}
                >
                  <div className="picker-text">
                    <span className="picker-name">{project.name}</span>
                    <span className="picker-path">{project.path}</span>
                  </div>
                  <button
                    type="button"
                    className={`icon-button${project.favorite ? ' starred' : ''}`}
                    title={project.favorite ? t('project.removeFavorite') : t('project.addFavorite')}
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onToggleFavorite(project.id);
                    }}
                    data-testid="picker-star"
                  >
                    <Star size={14} fill={project.favorite ? 'currentColor' : 'none'} />
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    title={t('project.remove')}
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onRemove(project.id);
                    }}
                    data-testid="picker-remove"
                  >
                    <X size={14} />
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" className="button primary" onClick={props.onOpenFolder} data-testid="picker-open-folder">
          <FolderOpen size={16} /> {t('project.openFolder')}
        </button>
        <button type="button" className="button" onClick={props.onClose} data-testid="picker-cancel">
          {t('common.cancel')}
        </button>
      </div>
    </Modal>
  );
}
