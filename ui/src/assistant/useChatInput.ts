// The chat's input field: its text, its height, dictation into it, and sending it.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { VoiceInput } from '../shell/voice';
import type { Assistant } from './useAssistant';

/** The input grows with its text up to this height. */
const INPUT_MAX_HEIGHT = 120;

export interface ChatInputOptions {
  assistant: Assistant;
  enabled: boolean;
  voice: Pick<VoiceInput, 'transcript' | 'clearTranscript'>;
  /** Whether the focus is in the panel: only then does dictated text land in the input. */
  focusInside: boolean;
}

export function useChatInput({ assistant, enabled, voice, focusInside }: ChatInputOptions) {
  const [input, setInput] = useState('');
  const inputRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const field = inputRef.current;
    if (!field) return;
    // Measured from its single-row height, so that the field also shrinks again.
    field.style.height = '';
    if (field.scrollHeight > field.clientHeight) {
      const borders = field.offsetHeight - field.clientHeight;
      field.style.height = `${Math.min(field.scrollHeight + borders, INPUT_MAX_HEIGHT)}px`;
    }
  }, [input]);

  // Dictated text lands in the input while the focus is in the panel (the terminal leaves it alone then).
  const { transcript, clearTranscript } = voice;
  useEffect(() => {
    if (!transcript || !focusInside) return;
    setInput((text) => (text === '' || /\s$/.test(text) ? text + transcript : `${text} ${transcript}`));
    clearTranscript();
  }, [transcript, focusInside, clearTranscript, setInput]);

  const submit = () => {
    const text = input.trim();
    if (!text || assistant.loading || !enabled) return;
    setInput('');
    assistant.send(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      submit();
    }
  };
  /** Puts `prefix` into the input and the cursor after it. */
  const applyPrefix = (prefix: string) => {
    setInput(prefix);
    requestAnimationFrame(() => {
      const field = inputRef.current;
      if (!field) return;
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    });
  };

  return { input, setInput, inputRef, submit, onKeyDown, applyPrefix };
}
