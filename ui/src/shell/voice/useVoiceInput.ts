import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { VoiceController, type VoiceInputs, type VoiceProblem, type VoiceState } from './voiceController';

/** The voice object that the views consume. */
export interface VoiceInput extends Omit<VoiceState, 'problem'> {
  /** Always true: the host decides at start whether recording works. */
  isSupported: boolean;
  toggleRecording(): Promise<void>;
  clearTranscript(): void;
  /** Why the last recording gave no text, until the next toggle or dismissProblem(). */
  problem?: VoiceProblem | null;
  dismissProblem?(): void;
}

/**
 * The voice input of this window, created once by the App root. The inputs are the effective
 * speech language, the transcription provider, its API key and the local Whisper model.
 */
export function useVoiceInput(language = 'en', provider = 'openai', apiKey = '', model = 'small'): VoiceInput {
  const [controller] = useState(() => new VoiceController());
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
  const inputs = useRef<VoiceInputs>({ language, provider, apiKey, model });

  useEffect(() => {
    inputs.current = { language, provider, apiKey, model };
  }, [language, provider, apiKey, model]);

  useEffect(() => controller.attach(), [controller]);

  const toggleRecording = useCallback(() => controller.toggleRecording(inputs.current), [controller]);

  return useMemo(
    () => ({
      ...state,
      isSupported: true,
      toggleRecording,
      clearTranscript: controller.clearTranscript,
      dismissProblem: controller.dismissProblem,
    }),
    [state, toggleRecording, controller],
  );
}
