// Vertical sortable lists on @dnd-kit: a drag starts after 5 px of pointer movement or from the
// keyboard (Space or Enter on the handle, arrows to move, Space to drop); the drop target is the
// row whose centre is nearest.
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type Modifier,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { GripVertical } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';

const verticalOnly: Modifier = ({ transform }) => ({ ...transform, x: 0 });

interface SortableListProps {
  ids: string[];
  /** Called with the dragged id and the id it was dropped on (null outside any row). */
  onMove(dragged: string, target: string | null): void;
  children: ReactNode;
}

export function SortableList({ ids, onMove, children }: SortableListProps) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = (event: DragEndEvent) => onMove(String(event.active.id), event.over ? String(event.over.id) : null);
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} modifiers={[verticalOnly]} onDragEnd={onDragEnd}>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        {children}
      </SortableContext>
    </DndContext>
  );
}

export interface SortableRow {
  setNodeRef(element: HTMLElement | null): void;
  style: CSSProperties;
  handle: ReactNode;
}

/** A row of a sortable list; without `enabled` it neither moves nor has a handle. */
export function useSortableRow(id: string, enabled: boolean, label: string): SortableRow {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id,
    disabled: !enabled,
  });
  const style: CSSProperties = {
    transform: CSS.Translate.toString(transform),
    transition,
    opacity: isDragging ? 0.5 : undefined,
    position: 'relative',
    zIndex: isDragging ? 2 : undefined,
  };
  const handle = enabled ? (
    <button
      type="button"
      className="board-handle"
      ref={setActivatorNodeRef}
      {...attributes}
      {...listeners}
      aria-label={label}
      data-testid="drag-handle"
    >
      <GripVertical size={14} />
    </button>
  ) : null;
  return { setNodeRef, style, handle };
}
