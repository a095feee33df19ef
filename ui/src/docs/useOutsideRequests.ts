// What reaches the Docs view from outside it: a document to open (a search hit) and dictated text.
import { useEffect, useRef } from 'react';
import type { Note } from '../project';
import type { VoiceInput } from '../shell/voice';

export interface OutsideRequests {
  notes: Note[];
  /** A document to open; `onSelectedNoteHandled` is called afterwards, also for an unknown id. */
  selectedNoteId?: string | null;
  onSelectedNoteHandled?(): void;
  voice?: Pick<VoiceInput, 'transcript' | 'clearTranscript'>;
}

export function useOutsideRequests(
  requests: OutsideRequests,
  openDocument: (note: Note) => void,
  takeTranscript: (transcript: string) => boolean,
): void {
  const latest = useRef({ requests, openDocument, takeTranscript });
  latest.current = { requests, openDocument, takeTranscript };

  const { selectedNoteId, onSelectedNoteHandled } = requests;
  useEffect(() => {
    if (!selectedNoteId) return;
    const note = latest.current.requests.notes.find((candidate) => candidate.id === selectedNoteId);
    if (note) latest.current.openDocument(note);
    onSelectedNoteHandled?.();
  }, [selectedNoteId, onSelectedNoteHandled]);

  // Only a transcript spoken into this editor is taken; any other stays for the view that has the focus.
  const transcript = requests.voice?.transcript ?? '';
  useEffect(() => {
    const voice = latest.current.requests.voice;
    if (!transcript || !voice) return;
    if (latest.current.takeTranscript(transcript)) voice.clearTranscript();
  }, [transcript]);
}
