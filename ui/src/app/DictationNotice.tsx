import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslate } from '../shell/i18n';
import { terminalSafeText } from '../agents/safeTyping';

/** Fields that take typed text: text areas (a terminal's too), text inputs and editable elements. */
function takesText(element: EventTarget | null): element is HTMLElement {
  if (element instanceof HTMLTextAreaElement) return !element.readOnly && !element.disabled;
  if (element instanceof HTMLInputElement)
    return !element.readOnly && !element.disabled && ['text', 'search', 'url', 'email', ''].includes(element.type);
  return element instanceof HTMLElement && element.isContentEditable;
}

/** Types `text` into the focused field at its caret, as typed keys would arrive. */
export function typeIntoField(field: HTMLElement, text: string): void {
  if (document.execCommand?.('insertText', false, text)) return;
  // Without the editing command (a test's document), the field's own value setter and an input event.
  if (!(field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement)) return;
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const setValue = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value')?.set;
  setValue?.call(field, field.value.slice(0, start) + text + field.value.slice(end));
  field.setSelectionRange(start + text.length, start + text.length);
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const field = document.createElement('textarea');
    field.value = text;
    document.body.appendChild(field);
    field.select();
    document.execCommand?.('copy');
    field.remove();
  }
}

/**
 * Dictation that no field took (nothing focused, or a view without a voice field): shown until the
 * user inserts it into the next field they click, copies it, or dismisses it.
 */
export function DictationNotice({ text, onDone }: { text: string; onDone(): void }) {
  const t = useTranslate();
  const [inserting, setInserting] = useState(false);

  useEffect(() => {
    if (!inserting) return;
    const insert = (field: EventTarget | null) => {
      if (!takesText(field)) return;
      // A dictated line never runs anything by itself, also when the field is a terminal's.
      const safe = terminalSafeText(text, 'keys');
      typeIntoField(field, safe.ok ? safe.text : '');
      onDone();
    };
    const onFocus = (event: FocusEvent) => insert(event.target);
    document.addEventListener('focusin', onFocus);
    insert(document.activeElement);
    return () => document.removeEventListener('focusin', onFocus);
  }, [inserting, text, onDone]);

  return (
    <div className="dictation-notice" role="status" data-testid="dictation-notice">
      <div className="dictation-notice-head">
        <span>{t('voice.unclaimed')}</span>
        <button type="button" className="dictation-notice-close" title={t('voice.dismiss')} onClick={onDone}>
          <X size={14} />
        </button>
      </div>
      <p className="dictation-notice-text" data-testid="dictation-notice-text">
        {text}
      </p>
      {inserting ? (
        <p className="dictation-notice-hint">{t('voice.insertWhere')}</p>
      ) : (
        <div className="dictation-notice-actions">
          {/* Keeps the focus where it is, so the next field the user clicks gets the text. */}
          <button
            type="button"
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => setInserting(true)}
            data-testid="dictation-insert"
          >
            {t('voice.insert')}
          </button>
          <button type="button" onClick={() => void copyText(text).then(onDone)} data-testid="dictation-copy">
            {t('voice.copy')}
          </button>
          <button type="button" onClick={onDone} data-testid="dictation-dismiss">
            {t('voice.dismiss')}
          </button>
        </div>
      )}
    </div>
  );
}
