import {
  Bold,
  Code,
  Columns2,
  Eye,
  Heading1,
  Heading2,
  Heading3,
  Image,
  Italic,
  Link,
  List,
  ListChecks,
  Pencil,
  Redo2,
  SquareCode,
  Undo2,
  X,
} from 'lucide-react';
import { Fragment, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent, type RefObject } from 'react';
import { useTranslate, type Translate } from '../../shell/i18n';
import { shortcutKeys } from '../../shell/keys';
import type { Note } from '../../project';
import { MarkdownPreview } from '../../markdown';
import { ASSET_DRAG_TYPE } from '../files/FilesTab';
import { RenameField } from '../list/RenameField';
import { previewText, type FormatAction } from './formatActions';

export type EditorMode = 'edit' | 'split' | 'preview';

interface ToolbarEntry {
  id: FormatAction['id'];
  icon: typeof Bold;
  tooltip: (t: Translate) => string;
  /** A separator follows this entry. */
  separator?: boolean;
}

const TOOLBAR: ToolbarEntry[] = [
  { id: 'bold', icon: Bold, tooltip: (t) => t('editor.bold', { keys: shortcutKeys('bold') }) },
  { id: 'italic', icon: Italic, tooltip: (t) => t('editor.italic', { keys: shortcutKeys('italic') }), separator: true },
  { id: 'h1', icon: Heading1, tooltip: () => 'H1' },
  { id: 'h2', icon: Heading2, tooltip: () => 'H2' },
  { id: 'h3', icon: Heading3, tooltip: () => 'H3', separator: true },
  { id: 'code', icon: Code, tooltip: (t) => t('editor.code') },
  { id: 'codeblock', icon: SquareCode, tooltip: (t) => t('editor.codeblock'), separator: true },
  { id: 'list', icon: List, tooltip: (t) => t('editor.list') },
  { id: 'checkbox', icon: ListChecks, tooltip: (t) => t('editor.checkbox'), separator: true },
  { id: 'link', icon: Link, tooltip: (t) => t('editor.link', { keys: shortcutKeys('link') }) },
];

const SHORTCUTS: Record<string, FormatAction['id']> = { b: 'bold', i: 'italic', k: 'link' };

interface MarkdownEditorProps {
  note: Note;
  text: string;
  onEdit(text: string): void;
  mode: EditorMode;
  onModeChange(mode: EditorMode): void;
  canUndo: boolean;
  canRedo: boolean;
  onUndo(): void;
  onRedo(): void;
  onFormat(action: FormatAction['id']): void;
  projectPath: string | null;
  onInsertImage(): void;
  onPasteImage(file: File): void;
  onDropAsset(path: string, displayName: string): void;
  onRenameTitle(title: string): void;
  onClose(): void;
  textArea: RefObject<HTMLTextAreaElement | null>;
}

export function MarkdownEditor(props: MarkdownEditorProps) {
  const t = useTranslate();
  const { note, mode } = props;
  const [editingTitle, setEditingTitle] = useState(false);
  const [dragOver, setDragOver] = useState(false);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key === 'z') {
      event.preventDefault();
      if (event.shiftKey) props.onRedo();
      else props.onUndo();
      return;
    }
    const action = SHORTCUTS[key];
    if (action && !event.shiftKey) {
      event.preventDefault();
      props.onFormat(action);
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const item = [...event.clipboardData.items].find((entry) => entry.type.startsWith('image/'));
    const file = item?.getAsFile();
    if (!file) return;
    event.preventDefault();
    props.onPasteImage(file);
  };

  const carriesAsset = (event: DragEvent) => [...event.dataTransfer.types].includes(ASSET_DRAG_TYPE);
  const onDragOver = (event: DragEvent) => {
    if (!carriesAsset(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    setDragOver(true);
  };
  const onDrop = (event: DragEvent) => {
    setDragOver(false);
    if (!carriesAsset(event)) return;
    event.preventDefault();
    try {
      const data: unknown = JSON.parse(event.dataTransfer.getData(ASSET_DRAG_TYPE));
      if (typeof data === 'object' && data !== null) {
        const { path, displayName } = data as Record<string, unknown>;
        if (typeof path === 'string' && typeof displayName === 'string') props.onDropAsset(path, displayName);
      }
    } catch {
      // Not the data a listed file carries.
    }
  };

  return (
    <div className="docs-editor" data-testid="docs-editor">
      <div className="docs-editor-header">
        {editingTitle && mode !== 'preview' ? (
          <RenameField
            className="docs-title-field"
            testId="docs-title-field"
            initial={note.title}
            onSave={props.onRenameTitle}
            onEnd={() => setEditingTitle(false)}
          />
        ) : (
          <h2
            className={`docs-editor-title ${mode !== 'preview' ? 'editable' : ''}`}
            title={mode !== 'preview' ? t('common.rename') : undefined}
            data-testid="docs-editor-title"
            onClick={() => mode !== 'preview' && setEditingTitle(true)}
          >
            {note.title}
          </h2>
        )}
        <button
          type="button"
          className="docs-icon-button"
          title={t('common.close')}
          onClick={props.onClose}
          data-testid="docs-editor-close"
        >
          <X size={16} />
        </button>
      </div>
      <div className="docs-toolbar" role="toolbar">
        <button type="button" title={t('editor.undo', { keys: shortcutKeys('undo') })} disabled={!props.canUndo} onClick={props.onUndo}>
          <Undo2 size={15} />
        </button>
        <button type="button" title={t('editor.redo', { keys: shortcutKeys('redo') })} disabled={!props.canRedo} onClick={props.onRedo}>
          <Redo2 size={15} />
        </button>
        <span className="docs-toolbar-separator" />
        {TOOLBAR.map((entry) => (
          <Fragment key={entry.id}>
            <button
              type="button"
              title={entry.tooltip(t)}
              data-action={entry.id}
              // Keeps the text field's selection, which the action works on.
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => props.onFormat(entry.id)}
            >
              <entry.icon size={15} />
            </button>
            {entry.separator && <span className="docs-toolbar-separator" />}
          </Fragment>
        ))}
        {props.projectPath && (
          <>
            <span className="docs-toolbar-separator" />
            <button type="button" title={t('editor.insertImage')} onClick={props.onInsertImage}>
              <Image size={15} />
            </button>
          </>
        )}
        <span className="docs-toolbar-spacer" />
        <div className="docs-modes">
          {(
            [
              ['edit', Pencil, t('editor.editMode')],
              ['split', Columns2, t('editor.splitMode')],
              ['preview', Eye, t('editor.previewMode')],
            ] as const
          ).map(([id, Icon, label]) => (
            <button
              type="button"
              key={id}
              title={label}
              className={mode === id ? 'active' : undefined}
              aria-pressed={mode === id}
              data-mode={id}
              onClick={() => props.onModeChange(id)}
            >
              <Icon size={14} />
              <span>{label}</span>
            </button>
          ))}
        </div>
      </div>
      <div className={`docs-editor-body mode-${mode}`}>
        {mode !== 'preview' && (
          <textarea
            ref={props.textArea}
            className={`docs-textarea docs-editor-field ${dragOver ? 'drag-over' : ''}`}
            data-testid="docs-textarea"
            spellCheck={false}
            placeholder={t('notes.placeholder')}
            value={props.text}
            onChange={(event) => props.onEdit(event.target.value)}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
            onDragEnter={onDragOver}
            onDragOver={onDragOver}
            onDragLeave={() => setDragOver(false)}
            onDrop={onDrop}
          />
        )}
        {mode !== 'edit' && (
          <div className="docs-editor-preview" data-testid="docs-editor-preview">
            <MarkdownPreview content={previewText(props.text, note.title)} projectPath={props.projectPath} />
          </div>
        )}
      </div>
    </div>
  );
}
