import { BookOpen, Bot, FolderOpen, ListTodo } from 'lucide-react';
import { useTranslate } from '../shell/i18n';

/** Shown while the project list is empty. */
export function WelcomeScreen({ onOpenProject }: { onOpenProject(): void }) {
  const t = useTranslate();
  const features = [
    { icon: <span className="sidebar-glyph">&gt;_</span>, title: t('sidebar.terminal'), text: t('welcome.terminal') },
    { icon: <ListTodo size={18} />, title: t('sidebar.roadmap'), text: t('welcome.roadmap') },
    { icon: <BookOpen size={18} />, title: t('sidebar.knowledge'), text: t('welcome.knowledge') },
    { icon: <Bot size={18} />, title: t('assistant.title'), text: t('welcome.ai') },
  ];
  return (
    <div className="welcome" data-testid="welcome">
      <h1>{t('welcome.title')}</h1>
      <p className="welcome-subtitle">{t('welcome.subtitle')}</p>
      <ul className="welcome-features">
        {features.map((feature) => (
          <li key={feature.title}>
            <span className="welcome-icon" aria-hidden="true">
              {feature.icon}
            </span>
            <div>
              <h2>{feature.title}</h2>
              <p>{feature.text}</p>
            </div>
          </li>
        ))}
      </ul>
      <button type="button" className="button primary" onClick={onOpenProject} data-testid="welcome-open">
        <FolderOpen size={16} /> {t('welcome.openProject')}
      </button>
    </div>
  );
}

/** Shown in the Tasks and Docs views while no project is active. */
export function EmptyState({ onOpenFolder }: { onOpenFolder(): void }) {
  const t = useTranslate();
  return (
    <div className="empty-state" data-testid="empty-state">
      <p>{t('welcome.emptyState')}</p>
      <button type="button" className="button primary" onClick={onOpenFolder} data-testid="empty-open">
        <FolderOpen size={16} /> {t('welcome.openFolder')}
      </button>
    </div>
  );
}
