import { Loader2, Mic, Square, X } from 'lucide-react';
import { useTranslate } from '../i18n';
import { shortcutKeys } from '../keys';
import type { VoiceInput } from './useVoiceInput';
import type { VoiceProblem } from './voiceController';
import './dictation.css';

/** What a voice button needs of the voice object. */
export type VoiceControls = Pick<
  VoiceInput,
  'isRecording' | 'isTranscribing' | 'audioLevel' | 'problem' | 'toggleRecording' | 'dismissProblem'
>;

/** Whether a view was handed the whole voice object, so it can offer the button. */
export function hasVoiceControls(voice: object | undefined): voice is VoiceControls {
  return !!voice && typeof (voice as Partial<VoiceControls>).toggleRecording === 'function';
}

/** The number of bars of the level display. */
export const LEVEL_BARS = 4;

function ProblemText({ problem }: { problem: VoiceProblem }) {
  const t = useTranslate();
  switch (problem.kind) {
    case 'noMicrophone':
      return <>{t('voice.noMicrophone')}</>;
    case 'noTranscriber':
      return <>{t('voice.noTranscriber')}</>;
    case 'unavailable':
      return <>{t('voice.unavailable', { error: problem.detail })}</>;
    default:
      return <>{t('voice.transcribeFailed', { error: problem.detail })}</>;
  }
}

/**
 * Starts and stops dictation: a microphone button with the live input level while recording, a
 * spinner while transcribing, and the reason when a recording gave no text. Pressing it keeps the
 * focus where it was, so the text lands in the input the user was typing in.
 */
export function VoiceButton({ voice }: { voice: VoiceControls }) {
  const t = useTranslate();
  const { isRecording, isTranscribing, audioLevel, problem } = voice;
  const state = isTranscribing ? 'transcribing' : isRecording ? 'recording' : 'idle';
  const label = t(isTranscribing ? 'voice.transcribing' : isRecording ? 'voice.stop' : 'voice.start', { keys: shortcutKeys('voice') });
  const lit = Math.round(Math.min(Math.max(audioLevel, 0), 1) * LEVEL_BARS);

  return (
    <div className="dictation">
      <button
        type="button"
        className="dictation-button"
        data-state={state}
        aria-pressed={isRecording}
        aria-label={label}
        title={label}
        disabled={isTranscribing}
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => void voice.toggleRecording()}
      >
        {isTranscribing ? <Loader2 size={15} className="dictation-spinner" /> : isRecording ? <Square size={13} /> : <Mic size={15} />}
        {isRecording && (
          <span className="dictation-level" data-level={audioLevel} aria-hidden="true">
            {Array.from({ length: LEVEL_BARS }, (_, i) => (
              <span key={i} className={i < lit ? 'dictation-level-bar lit' : 'dictation-level-bar'} />
            ))}
          </span>
        )}
      </button>
      {problem && (
        <div className="dictation-problem" role="alert">
          <span>
            <ProblemText problem={problem} />
          </span>
          {voice.dismissProblem && (
            <button
              type="button"
              className="dictation-problem-dismiss"
              aria-label={t('voice.dismiss')}
              onMouseDown={(event) => event.preventDefault()}
              onClick={voice.dismissProblem}
            >
              <X size={12} />
            </button>
          )}
        </div>
      )}
    </div>
  );
}
