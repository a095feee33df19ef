import { X } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslate } from '../../shell/i18n';
import type { Note } from '../types';

interface NoteSideEditorProps {
  note: Note;
  renderPreview?(content: string): ReactNode;
  onUpdateNote(id: string, changes: Partial<Note>): void;
  onClose(): void;
}

/**
 * A linked document edited beside the board. It works on its own copy of the text, taken when it
 * opens; every change is stored at once, so closing loses nothing.
 */
export function NoteSideEditor({ note, renderPreview, onUpdateNote, onClose }: NoteSideEditorProps) {
  const t = useTranslate();
  const [text, setText] = useState(note.content);
  return (
    <aside className="board-side-editor" data-testid="note-side-editor">
      <div className="board-side-header">
        <strong>{note.title}</strong>
        <button type="button" className="board-icon" title={t('common.close')} onClick={onClose} data-testid="note-side-close">
          <X size={15} />
        </button>
      </div>
      <div className="board-side-body">
        <textarea
          className="board-side-text"
          placeholder={t('notes.placeholder')}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            onUpdateNote(note.id, { content: event.target.value });
          }}
          data-testid="note-side-text"
        />
        <div className="board-side-preview">{renderPreview?.(text)}</div>
      </div>
    </aside>
  );
}
