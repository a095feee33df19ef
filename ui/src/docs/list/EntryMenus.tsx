import type { Note } from '../../project';
import type { AssetRecord } from '../files/fileList';
import { ColorMenu, ContextMenu, type MenuTarget } from './ContextMenu';
import type { EntryMenu } from './useMenus';

interface EntryMenusProps {
  menu: EntryMenu;
  notes: Note[];
  files: AssetRecord[];
  favorites: Readonly<Record<string, boolean>> | undefined;
  documentOpen: boolean;
  onClose(): void;
  onOpenColors(target: MenuTarget): void;
  onUpdateNote(id: string, changes: Partial<Note>): void;
  onToggleAssetFavorite(fileName: string): void;
  onUpdateAssetColor(fileName: string, color: string | null): void;
  onEmbed(file: AssetRecord): void;
  onRename(target: MenuTarget): void;
  onDelete(target: MenuTarget): void;
}

/** The context menu of a listed document or file, and its colour menu; each action closes it. */
export function EntryMenus(props: EntryMenusProps) {
  const { menu, onClose } = props;
  if (!menu) return null;
  const { target } = menu;
  const note = target.kind === 'note' ? props.notes.find((candidate) => candidate.id === target.id) : undefined;
  const file = target.kind === 'file' ? props.files.find((candidate) => candidate.name === target.id) : undefined;
  const then = (action: () => void) => () => {
    action();
    onClose();
  };

  if (menu.kind === 'color')
    return (
      <ColorMenu
        target={target}
        onPick={(color) => {
          if (target.kind === 'note') props.onUpdateNote(target.id, { color: color ?? '' });
          else props.onUpdateAssetColor(target.id, color);
          onClose();
        }}
      />
    );
  if (!note && !file) return null;
  return (
    <ContextMenu
      target={target}
      favorite={note ? note.favorite === true : props.favorites?.[target.id] === true}
      category={note ? note.category || 'notes' : undefined}
      canEmbed={props.documentOpen}
      onToggleFavorite={then(() => {
        if (note) props.onUpdateNote(note.id, { favorite: !note.favorite });
        else props.onToggleAssetFavorite(target.id);
      })}
      onOpenColors={() => props.onOpenColors(target)}
      onEmbed={then(() => {
        if (file) props.onEmbed(file);
      })}
      onRename={then(() => props.onRename(target))}
      onSetCategory={(category) => {
        if (note) props.onUpdateNote(note.id, { category });
        onClose();
      }}
      onDelete={then(() => props.onDelete(target))}
    />
  );
}
