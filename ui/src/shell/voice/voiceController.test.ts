import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from '../../testing/fakeHost';
import { appendTranscript, LEVEL_HOLD_MS, VoiceController, type VoiceInputs } from './voiceController';

const inputs: VoiceInputs = { language: 'de', provider: 'local', apiKey: 'sk-1', model: 'medium' };

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let host: FakeHost;
let controller: VoiceController;
let restore = () => {};
let detach = () => {};
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  host = new FakeHost();
  restore = host.install();
  controller = new VoiceController();
  detach = controller.attach();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  detach();
  restore();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** A host whose voice commands answer at once; stop answers the given texts in turn. */
function answering(...texts: string[]) {
  host.handle('start_voice_recognition', () => null).handle('stop_voice_recognition', () => texts.shift() ?? '');
}

async function recordOnce() {
  await controller.toggleRecording(inputs);
  await controller.toggleRecording(inputs);
}

describe('transcript', () => {
  it.each([
    ['', 'hello world', 'hello world.'],
    ['', 'Is it done?', 'Is it done?'],
    ['', 'Ship it!', 'Ship it!'],
    ['', 'Already ended.', 'Already ended.'],
    ['', '  padded text  ', 'padded text.'],
    ['', '   ', ''],
    ['First one.', 'second one', 'First one. second one.'],
    ['Kept.', '\n', 'Kept.'],
  ])('%j + %j → %j', (before, result, after) => {
    expect(appendTranscript(before, result)).toBe(after);
  });

  it('records, transcribes with the given inputs and keeps results until cleared', async () => {
    answering('make a new tab', 'Then split it!');
    await controller.toggleRecording(inputs);
    expect(controller.getSnapshot().isRecording).toBe(true);
    await controller.toggleRecording(inputs);
    await recordOnce();
    expect(controller.getSnapshot()).toEqual({
      isRecording: false,
      isTranscribing: false,
      transcript: 'make a new tab. Then split it!',
      audioLevel: 0,
      problem: null,
    });
    expect(host.calls).toEqual([
      { command: 'start_voice_recognition', args: { lang: 'de' } },
      { command: 'stop_voice_recognition', args: { whisperProvider: 'local', whisperApiKey: 'sk-1', whisperModel: 'medium' } },
      { command: 'start_voice_recognition', args: { lang: 'de' } },
      { command: 'stop_voice_recognition', args: { whisperProvider: 'local', whisperApiKey: 'sk-1', whisperModel: 'medium' } },
    ]);
    controller.clearTranscript();
    expect(controller.getSnapshot().transcript).toBe('');
  });
});

describe('toggling', () => {
  it('ignores a second toggle while the first is still running', async () => {
    const start = deferred<null>();
    host.handle('start_voice_recognition', () => start.promise);
    const first = controller.toggleRecording(inputs);
    await controller.toggleRecording(inputs);
    expect(host.callsOf('start_voice_recognition')).toHaveLength(1);
    expect(host.callsOf('stop_voice_recognition')).toHaveLength(0);
    start.resolve(null);
    await first;
    expect(controller.getSnapshot().isRecording).toBe(true);
  });

  it('is transcribing while the stop runs and ignores toggles meanwhile', async () => {
    const stop = deferred<string>();
    host.handle('start_voice_recognition', () => null).handle('stop_voice_recognition', () => stop.promise);
    await controller.toggleRecording(inputs);
    const stopping = controller.toggleRecording(inputs);
    expect(controller.getSnapshot()).toMatchObject({ isRecording: false, isTranscribing: true });
    await controller.toggleRecording(inputs);
    expect(host.callsOf('start_voice_recognition')).toHaveLength(1);
    stop.resolve('done');
    await stopping;
    expect(controller.getSnapshot()).toMatchObject({ isTranscribing: false, transcript: 'done.' });
  });

  it('returns to not recording when the host has no voice support', async () => {
    await controller.toggleRecording(inputs);
    expect(controller.getSnapshot().isRecording).toBe(false);
    expect(errors).toHaveBeenCalledWith('[Voice] start failed:', 'command start_voice_recognition not found');
    // The next toggle tries to start again rather than to stop.
    await controller.toggleRecording(inputs);
    expect(host.callsOf('start_voice_recognition')).toHaveLength(2);
  });

  it('logs a failed transcription and keeps the transcript', async () => {
    answering('earlier');
    await recordOnce();
    host.handle('stop_voice_recognition', () => Promise.reject('whisper-cli failed'));
    await recordOnce();
    expect(errors).toHaveBeenCalledWith('[Voice] transcribe failed:', 'whisper-cli failed');
    expect(controller.getSnapshot()).toMatchObject({ isTranscribing: false, isRecording: false, transcript: 'earlier.' });
  });
});

describe('problems the user sees', () => {
  it('says why a recording gave no text, and forgets it at the next toggle', async () => {
    host.handle('start_voice_recognition', () => Promise.reject('voxtrel binary not found'));
    await controller.toggleRecording(inputs);
    expect(controller.getSnapshot().problem).toEqual({ kind: 'unavailable', detail: 'voxtrel binary not found' });

    host.handle('start_voice_recognition', () => null);
    await controller.toggleRecording(inputs);
    expect(controller.getSnapshot()).toMatchObject({ isRecording: true, problem: null });
  });

  it.each([
    ['whisper-cli binary not found', 'noTranscriber'],
    ['whisper model ggml-small.bin not found. Download it in Settings → Voice.', 'transcribeFailed'],
    ['OpenAI API error: {"message":"Incorrect API key"}', 'transcribeFailed'],
  ])('a stop that fails with %j is a %s problem', async (error, kind) => {
    host.handle('start_voice_recognition', () => null).handle('stop_voice_recognition', () => Promise.reject(error));
    await recordOnce();
    expect(controller.getSnapshot().problem).toEqual({ kind, detail: error });
    controller.dismissProblem();
    expect(controller.getSnapshot().problem).toBeNull();
  });

  it('reports a capture helper that could not record, in the recording window only', async () => {
    host.emit('voice-transcript', '{"error":"failed to start recording"}');
    expect(controller.getSnapshot().problem).toBeNull();

    answering();
    await controller.toggleRecording(inputs);
    host.emit('voice-transcript', '{"error":"failed to start recording"}');
    expect(controller.getSnapshot()).toMatchObject({
      isRecording: true,
      problem: { kind: 'noMicrophone', detail: 'failed to start recording' },
    });
  });
});

describe('host events', () => {
  it('shows each level for 200 ms after the last one', () => {
    vi.useFakeTimers();
    host.emit('voice-transcript', '{"level":0.42}');
    expect(controller.getSnapshot().audioLevel).toBe(0.42);
    vi.advanceTimersByTime(LEVEL_HOLD_MS - 50);
    host.emit('voice-transcript', '{"level":0.3}');
    vi.advanceTimersByTime(LEVEL_HOLD_MS - 1);
    expect(controller.getSnapshot().audioLevel).toBe(0.3);
    vi.advanceTimersByTime(1);
    expect(controller.getSnapshot().audioLevel).toBe(0);
  });

  it('ignores lines without a level', () => {
    host.emit('voice-transcript', '{"level":0.5}');
    for (const line of ['not json', '{"status":"recording"}', '{"error":"no device"}', 'null', '{"level":"loud"}']) {
      host.emit('voice-transcript', line);
    }
    expect(controller.getSnapshot().audioLevel).toBe(0.5);
  });

  it('drops the level when the recording has stopped', () => {
    vi.useFakeTimers();
    host.emit('voice-transcript', '{"level":0.8}');
    host.emit('voice-status', 'stopped');
    expect(controller.getSnapshot().audioLevel).toBe(0);
  });

  it('is not put into transcribing by another window’s stop', () => {
    host.emit('voice-status', 'transcribing');
    expect(controller.getSnapshot().isTranscribing).toBe(false);
  });

  it('stops listening when detached', () => {
    vi.useFakeTimers();
    host.emit('voice-transcript', '{"level":0.6}');
    detach();
    host.emit('voice-transcript', '{"level":0.9}');
    vi.advanceTimersByTime(LEVEL_HOLD_MS * 2);
    // The pending reset was cancelled with the listeners.
    expect(controller.getSnapshot().audioLevel).toBe(0.6);
  });
});
