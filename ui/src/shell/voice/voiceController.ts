// The recording state of one window: starts and stops recordings through the host, collects the
// transcribed text and follows the microphone level that the capture program reports.
import { startVoiceRecognition, stopVoiceRecognition } from '../../lib/commands';
import { listen } from '../../lib/events';
import { Listeners } from '../../lib/listeners';

/**
 * Why the last recording of this window gave no text, for the user to see: no microphone, no
 * capture helper, no speech-to-text program, or a transcription that failed.
 */
export interface VoiceProblem {
  kind: 'noMicrophone' | 'unavailable' | 'noTranscriber' | 'transcribeFailed';
  /** The host's own text. */
  detail: string;
}

export interface VoiceState {
  isRecording: boolean;
  isTranscribing: boolean;
  /** Transcribed text not yet taken by a view. */
  transcript: string;
  /** The last microphone level, 0–1; 0 when none is current. */
  audioLevel: number;
  /** Shown until the next toggle or until dismissed. */
  problem: VoiceProblem | null;
}

export interface VoiceInputs {
  language: string;
  provider: string;
  apiKey: string;
  model: string;
}

/** How long a level stays shown without a newer one. */
export const LEVEL_HOLD_MS = 200;

const IDLE: VoiceState = { isRecording: false, isTranscribing: false, transcript: '', audioLevel: 0, problem: null };

/** The host's answer when local transcription has no whisper-cli to run. */
const NO_WHISPER_CLI = 'whisper-cli binary not found';

/** Ends a transcribed phrase with a full stop unless it already ends as a sentence. */
export function punctuate(text: string): string {
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

/** Appends a transcription result to the pending transcript; blank results change nothing. */
export function appendTranscript(transcript: string, result: string): string {
  const text = result.trim();
  if (!text) return transcript;
  const sentence = punctuate(text);
  return transcript ? `${transcript} ${sentence}` : sentence;
}

function parseLine(payload: string): object | undefined {
  try {
    const line: unknown = JSON.parse(payload);
    return typeof line === 'object' && line !== null ? line : undefined;
  } catch {
    return undefined;
  }
}

/** The level carried by one "voice-transcript" payload, or undefined for other lines. */
export function levelOf(payload: string): number | undefined {
  const line = parseLine(payload);
  if (!line || !('level' in line)) return undefined;
  const { level } = line as { level: unknown };
  return typeof level === 'number' && Number.isFinite(level) ? level : undefined;
}

/** The error a capture helper reports when it cannot record, e.g. "failed to start recording". */
export function captureErrorOf(payload: string): string | undefined {
  const line = parseLine(payload);
  if (!line || !('error' in line)) return undefined;
  const { error } = line as { error: unknown };
  return typeof error === 'string' ? error : JSON.stringify(error);
}

/** What a failed stop means for the user. */
export function transcribeProblem(error: unknown): VoiceProblem {
  const detail = String(error);
  return { kind: detail === NO_WHISPER_CLI ? 'noTranscriber' : 'transcribeFailed', detail };
}

export class VoiceController {
  private state: VoiceState = IDLE;
  private readonly listeners = new Listeners();
  private busy = false;
  private stopping = false;
  private levelTimer: ReturnType<typeof setTimeout> | undefined;

  readonly getSnapshot = (): VoiceState => this.state;

  readonly subscribe = this.listeners.subscribe;

  /** Listens to the host's voice events; returns the function that stops listening. */
  attach(): () => void {
    const stops = [
      listen('voice-transcript', (payload) => this.onLine(payload)),
      listen('voice-status', (payload) => this.onStatus(payload)),
    ];
    return () => {
      stops.forEach((stop) => stop());
      this.clearLevelTimer();
    };
  }

  /**
   * Starts a recording, or stops the running one and transcribes it. A call made while the
   * previous one is still running is ignored.
   */
  async toggleRecording(inputs: VoiceInputs): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    if (this.state.problem) this.update({ problem: null });
    try {
      if (this.state.isRecording) await this.stop(inputs);
      else await this.start(inputs);
    } finally {
      this.busy = false;
    }
  }

  readonly clearTranscript = (): void => this.update({ transcript: '' });

  readonly dismissProblem = (): void => this.update({ problem: null });

  private async start({ language }: VoiceInputs): Promise<void> {
    this.update({ isRecording: true });
    try {
      await startVoiceRecognition(language);
    } catch (error) {
      console.error('[Voice] start failed:', error);
      this.update({ isRecording: false, problem: { kind: 'unavailable', detail: String(error) } });
    }
  }

  private async stop({ provider, apiKey, model }: VoiceInputs): Promise<void> {
    this.update({ isRecording: false, isTranscribing: true });
    this.stopping = true;
    try {
      const result = await stopVoiceRecognition({ whisperProvider: provider, whisperApiKey: apiKey, whisperModel: model });
      if (typeof result === 'string') this.update({ transcript: appendTranscript(this.state.transcript, result) });
    } catch (error) {
      console.error('[Voice] transcribe failed:', error);
      this.update({ problem: transcribeProblem(error) });
    } finally {
      this.stopping = false;
      this.update({ isTranscribing: false });
    }
  }

  private onLine(payload: string): void {
    const captureError = captureErrorOf(payload);
    // Lines reach every window; only the one that is recording has lost its recording.
    if (captureError !== undefined && this.state.isRecording) {
      this.update({ problem: { kind: 'noMicrophone', detail: captureError } });
      return;
    }
    const level = levelOf(payload);
    if (level === undefined) return;
    this.update({ audioLevel: level });
    this.clearLevelTimer();
    this.levelTimer = setTimeout(() => {
      this.levelTimer = undefined;
      this.update({ audioLevel: 0 });
    }, LEVEL_HOLD_MS);
  }

  private onStatus(payload: string): void {
    if (payload === 'stopped') {
      this.clearLevelTimer();
      this.update({ audioLevel: 0 });
    }
    // Status events reach every window; only the window whose stop is running is transcribing.
    else if (payload === 'transcribing' && this.stopping) this.update({ isTranscribing: true });
  }

  private clearLevelTimer(): void {
    if (this.levelTimer !== undefined) clearTimeout(this.levelTimer);
    this.levelTimer = undefined;
  }

  private update(changes: Partial<VoiceState>): void {
    this.state = { ...this.state, ...changes };
    this.listeners.notify();
  }
}
