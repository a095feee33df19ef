import { FileText } from 'lucide-react';
import { useTranslate } from '../../shell/i18n';
import type { AssetRecord } from '../files/fileList';
import { FilePreview } from '../files/FilePreview';
import { MarkdownEditor } from './MarkdownEditor';
import type { DocumentEditor } from './useDocumentEditor';

interface EditorPaneProps {
  editor: DocumentEditor;
  projectPath: string | null;
  previewFile: AssetRecord | null;
  onClosePreview(): void;
  onRenameTitle(id: string, title: string): void;
  onClose(): void;
  onInsertImage(): void;
  onPasteImage(file: File): void;
}

/** The editor pane: the open document (or a hint to open one), and the preview of a file over it. */
export function EditorPane({ editor, projectPath, previewFile, ...props }: EditorPaneProps) {
  const t = useTranslate();
  const { openNote } = editor;
  return (
    <div className="docs-editor-pane">
      {openNote ? (
        <MarkdownEditor
          key={openNote.id}
          note={openNote}
          text={editor.text}
          onEdit={(next) => editor.edit(next)}
          mode={editor.mode}
          onModeChange={editor.setMode}
          canUndo={editor.canUndo}
          canRedo={editor.canRedo}
          onUndo={() => editor.step('undo')}
          onRedo={() => editor.step('redo')}
          onFormat={editor.format}
          projectPath={projectPath}
          onInsertImage={props.onInsertImage}
          onPasteImage={props.onPasteImage}
          onDropAsset={editor.insertFileReference}
          onRenameTitle={(title) => props.onRenameTitle(openNote.id, title)}
          onClose={props.onClose}
          textArea={editor.textArea}
        />
      ) : (
        <div className="docs-empty-state">
          <FileText size={40} />
          <p>{t('notes.emptyState')}</p>
        </div>
      )}
      {previewFile && projectPath && (
        <FilePreview
          key={previewFile.name}
          file={previewFile}
          projectPath={projectPath}
          onEmbed={openNote ? () => editor.insertFileReference(previewFile.path, previewFile.displayName) : undefined}
          onClose={props.onClosePreview}
        />
      )}
    </div>
  );
}
