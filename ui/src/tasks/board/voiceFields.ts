// Where a dictated text lands on the board: the first open text field, in a fixed order.
import { useEffect, useRef } from 'react';
import type { ItemEdit, TasksViewProps } from './boardContext';

type Setter<T> = (value: T) => void;

export interface VoiceFields {
  editing: ItemEdit | null;
  setEditing: Setter<ItemEdit | null>;
  renaming: { id: string; text: string } | null;
  setRenaming: Setter<{ id: string; text: string } | null>;
  addItemForm: { phaseId: string; title: string } | null;
  setAddItemForm: Setter<{ phaseId: string; title: string } | null>;
  phaseForm: { text: string } | null;
  setPhaseForm: Setter<{ text: string } | null>;
  subtaskForm: { parentId: string; title: string } | null;
  setSubtaskForm: Setter<{ parentId: string; title: string } | null>;
}

/** The text with the transcript appended, a space between them when the text is not empty. */
export const appendTranscript = (text: string, transcript: string) => (text ? `${text} ${transcript}` : transcript);

/**
 * Changes the first open field (item title, phase name, new item, new phase, new subtask) with
 * `change`; false when no field is open.
 */
export function openVoiceField(fields: VoiceFields, change: (text: string) => string): boolean {
  const { editing, renaming, addItemForm, phaseForm, subtaskForm } = fields;
  if (editing) fields.setEditing({ ...editing, title: change(editing.title) });
  else if (renaming) fields.setRenaming({ ...renaming, text: change(renaming.text) });
  else if (addItemForm) fields.setAddItemForm({ ...addItemForm, title: change(addItemForm.title) });
  else if (phaseForm) fields.setPhaseForm({ text: change(phaseForm.text) });
  else if (subtaskForm) fields.setSubtaskForm({ ...subtaskForm, title: change(subtaskForm.title) });
  else return false;
  return true;
}

/** Routes each new transcript into the first open field; with none open it stays for other listeners. */
export function useDictationIntoFields(voice: TasksViewProps['voice'], fields: VoiceFields): void {
  const latestFields = useRef(fields);
  useEffect(() => {
    latestFields.current = fields;
  });
  const transcript = voice?.transcript ?? '';
  useEffect(() => {
    if (!transcript || !voice) return;
    if (openVoiceField(latestFields.current, (text) => appendTranscript(text, transcript))) voice.clearTranscript();
    // Only a new transcript is routed; the voice object itself changes with every level update.
  }, [transcript]);
}
