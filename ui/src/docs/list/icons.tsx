import { BookOpen, FileCode, FileText, Image, Network, Palette, Plug, Sparkles, Star, StickyNote, File } from 'lucide-react';
import { isCode, isImage } from '../files/fileList';
import { FAVORITES_GROUP } from './documentList';

const CATEGORY_ICONS = {
  overview: FileText,
  features: Sparkles,
  architecture: Network,
  integrations: Plug,
  guides: BookOpen,
  design: Palette,
  notes: StickyNote,
  [FAVORITES_GROUP]: Star,
} as const;

/** The icon of a document group: a category or the favourites. */
export function CategoryIcon({ id, size = 14 }: { id: string; size?: number }) {
  const Icon = CATEGORY_ICONS[id as keyof typeof CATEGORY_ICONS] ?? StickyNote;
  return <Icon size={size} className="docs-icon" aria-hidden />;
}

export function FileIcon({ ext, size = 16 }: { ext: string; size?: number }) {
  const Icon = isImage(ext) ? Image : isCode(ext) ? FileCode : File;
  return <Icon size={size} className="docs-icon" aria-hidden />;
}
