import { Check, Wand2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { detectTechStack } from '../../lib/commands';
import { useLanguage, useTranslate } from '../../shell/i18n';
import {
  detectedSelection,
  generateDocuments,
  mergeSelection,
  PROJECT_TYPES,
  selectedIn,
  TECH_CATEGORIES,
  toggleOption,
  type GeneratedDocument,
  type TechSelection,
} from './wizardModel';

interface TemplateWizardProps {
  projectPath: string | null;
  onClose(): void;
  onGenerate(documents: GeneratedDocument[]): void;
}

/** The four-step dialog that writes starter documents; each opening starts afresh. */
export function TemplateWizard({ projectPath, onClose, onGenerate }: TemplateWizardProps) {
  const t = useTranslate();
  const language = useLanguage();
  const [step, setStep] = useState(0);
  const [projectType, setProjectType] = useState<string>('web-app');
  const [selection, setSelection] = useState<TechSelection>([]);
  const [notes, setNotes] = useState('');

  useEffect(() => {
    if (!projectPath) return;
    let current = true;
    try {
      detectTechStack(projectPath).then(
        (report) => current && setSelection((chosen) => mergeSelection(chosen, detectedSelection(report))),
        () => {},
      );
    } catch {
      // no host: nothing is preselected
    }
    return () => {
      current = false;
    };
  }, [projectPath]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const steps = [t('wizard.intro'), t('wizard.projectType'), t('wizard.techStack'), t('wizard.notes')];
  const generate = () => {
    onGenerate(generateDocuments({ projectType, selection, notes }, language));
    onClose();
  };

  return (
    <div className="docs-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div className="docs-modal docs-wizard" role="dialog" aria-modal="true" aria-label={t('wizard.title')} data-testid="docs-wizard">
        <div className="docs-wizard-header">
          <h2>{t('wizard.title')}</h2>
          <button type="button" className="docs-icon-button" title={t('common.close')} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <ol className="docs-wizard-steps">
          {steps.map((label, index) => (
            <li key={label} className={index === step ? 'active' : index < step ? 'done' : undefined}>
              <span className="docs-wizard-step-number">{index < step ? <Check size={12} /> : index + 1}</span>
              {label}
            </li>
          ))}
        </ol>
        <div className="docs-wizard-content">
          {step === 0 && (
            <div className="docs-wizard-intro">
              <Wand2 size={36} className="docs-wizard-intro-icon" />
              <h3>{t('wizard.introTitle')}</h3>
              <p>{t('wizard.introDesc')}</p>
            </div>
          )}
          {step === 1 && (
            <div className="docs-wizard-types">
              {PROJECT_TYPES.map((type) => (
                <button
                  type="button"
                  key={type.id}
                  className={type.id === projectType ? 'active' : undefined}
                  aria-pressed={type.id === projectType}
                  data-type={type.id}
                  onClick={() => setProjectType(type.id)}
                >
                  {type.label}
                </button>
              ))}
            </div>
          )}
          {step === 2 && (
            <div className="docs-wizard-stack">
              {TECH_CATEGORIES.map((category) => (
                <div key={category.id} className="docs-wizard-category">
                  <div className="docs-wizard-category-label">{category.label}</div>
                  <div className="docs-wizard-chips">
                    {category.options.map((option) => {
                      const selected = selectedIn(selection, category.id).includes(option.id);
                      return (
                        <button
                          type="button"
                          key={option.id}
                          className={`docs-chip ${selected ? 'active' : ''}`}
                          aria-pressed={selected}
                          data-option={option.id}
                          onClick={() => setSelection((chosen) => toggleOption(chosen, category.id, option.id))}
                        >
                          {option.name}
                        </button>
                      );
                    })}
                  </div>
                </div>
              ))}
            </div>
          )}
          {step === 3 && (
            <textarea
              className="docs-wizard-notes"
              autoFocus
              placeholder={t('wizard.notesPlaceholder')}
              value={notes}
              onChange={(event) => setNotes(event.target.value)}
            />
          )}
        </div>
        <div className="docs-wizard-actions">
          {step > 0 && (
            <button type="button" className="docs-button" onClick={() => setStep(step - 1)}>
              {t('common.back')}
            </button>
          )}
          <span className="docs-toolbar-spacer" />
          {step === 0 && (
            <button type="button" className="docs-button primary" onClick={() => setStep(1)}>
              {t('wizard.introStart')}
            </button>
          )}
          {(step === 1 || step === 2) && (
            <button type="button" className="docs-button primary" onClick={() => setStep(step + 1)}>
              {t('common.next')}
            </button>
          )}
          {step === 3 && (
            <button type="button" className="docs-button primary" onClick={generate}>
              {t('wizard.generate')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
