// What the workspace side panels list, as plain functions.
import type { Item, Phase } from '../../project/types';

/** A phase's top-level items for the side panel: no parent at all, in array order. */
export const panelItems = (items: readonly Item[], phaseId: string) => items.filter((item) => item.phase === phaseId && !item.parentId);

/** Phases in ascending order; equal orders keep their array order. */
export const phasesInOrder = (phases: readonly Phase[]) => [...phases].sort((a, b) => a.order - b.order);
