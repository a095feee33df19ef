// A finished transcript goes to exactly one place: the consumer of the current view (or of the
// focused split pane or the assistant). Whatever that consumer does not take goes to `unclaimed`
// (the window shows it for the user to insert, copy or dismiss), so that it never lands by itself
// somewhere the user did not speak into, such as a hidden terminal, and spoken words are never lost.
import { useEffect, useMemo, useRef } from 'react';
import type { VoiceInput } from '../shell/voice';
import type { ViewName } from './Sidebar';

export type VoiceTarget = 'terminal' | 'split' | 'tasks' | 'docs' | 'assistant' | null;

export function voiceTargetFor(view: ViewName, focused: Element | null): VoiceTarget {
  if (focused?.closest('.assistant-panel, .assistant-sidebar')) return 'assistant';
  if (view === 'terminal') return focused?.closest('.terminal-split-view') ? 'split' : 'terminal';
  if (view === 'tasks' || view === 'docs') return view;
  return null;
}

export type RoutedVoice = Pick<VoiceInput, 'transcript' | 'clearTranscript'>;

/** The voice object as each consumer sees it: only the target of the pending transcript sees its text. */
export function useVoiceRouting(
  voice: VoiceInput,
  view: ViewName,
  unclaimed: (text: string) => void,
): (target: Exclude<VoiceTarget, null>) => VoiceInput {
  const { transcript, clearTranscript } = voice;
  const routed = useRef<{ transcript: string; target: VoiceTarget; taken: boolean }>({ transcript: '', target: null, taken: false });
  if (transcript && routed.current.transcript !== transcript) {
    // Decided once, when the transcript arrives, from the view and the focus of that moment.
    routed.current = { transcript, target: voiceTargetFor(view, document.activeElement), taken: false };
  }
  const target = transcript ? routed.current.target : null;

  // Runs after the consumers' own effects: a transcript none of them took is handed to `unclaimed`.
  const latestUnclaimed = useRef(unclaimed);
  latestUnclaimed.current = unclaimed;
  useEffect(() => {
    if (!transcript || routed.current.taken) return;
    latestUnclaimed.current(transcript);
    clearTranscript();
  }, [transcript, clearTranscript]);

  return useMemo(() => {
    const take = () => {
      routed.current.taken = true;
      clearTranscript();
    };
    const cache = new Map<string, VoiceInput>();
    return (consumer) => {
      let routedVoice = cache.get(consumer);
      if (!routedVoice) {
        routedVoice = { ...voice, transcript: consumer === target ? transcript : '', clearTranscript: take };
        cache.set(consumer, routedVoice);
      }
      return routedVoice;
    };
  }, [voice, target, transcript, clearTranscript]);
}
