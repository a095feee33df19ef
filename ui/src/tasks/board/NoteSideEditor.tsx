import { X } from 'lucide-react';
import { useCallback, type ReactNode } from 'react';
import { useTranslate } from '../../shell/i18n';
import { useStoredText } from '../../shell/storedText';
import type { Note } from '../../project/types';

interface NoteSideEditorProps {
  note: Note;
  renderPreview?(content: string): ReactNode;
  onUpdateNote(id: string, changes: Partial<Note>): void;
  onClose(): void;
}

/**
 * A linked document edited beside the board. Every change is stored at once, so closing loses
 * nothing; a change made elsewhere meanwhile shows at once, merged with what is typed here.
 */
export function NoteSideEditor({ note, renderPreview, onUpdateNote, onClose }: NoteSideEditorProps) {
  const t = useTranslate();
  const write = useCallback((content: string) => onUpdateNote(note.id, { content }), [onUpdateNote, note.id]);
  const { text, edit, conflicted, dismissConflict } = useStoredText(note.content, write);
  return (
    <aside className="board-side-editor" data-testid="note-side-editor">
      <div className="board-side-header">
        <strong>{note.title}</strong>
        <button type="button" className="board-icon" title={t('common.close')} onClick={onClose} data-testid="note-side-close">
          <X size={15} />
        </button>
      </div>
      {conflicted && (
        <div className="board-side-notice" role="alert" data-testid="note-side-notice">
          <span>{t('editor.keptBothVersions')}</span>
          <button type="button" className="board-icon" title={t('common.close')} onClick={dismissConflict}>
            <X size={13} />
          </button>
        </div>
      )}
      <div className="board-side-body">
        <textarea
          className="board-side-text"
          placeholder={t('notes.placeholder')}
          value={text}
          onChange={(event) => edit(event.target.value)}
          data-testid="note-side-text"
        />
        <div className="board-side-preview">{renderPreview?.(text)}</div>
      </div>
    </aside>
  );
}
