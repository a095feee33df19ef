import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { FakeHost } from '../../testing/fakeHost';
import { useVoiceInput } from './useVoiceInput';

let restore = () => {};
afterEach(() => {
  cleanup();
  restore();
  vi.restoreAllMocks();
});

describe('useVoiceInput', () => {
  it('stops with the inputs of the latest render and shows the result', async () => {
    const host = new FakeHost().handle('start_voice_recognition', () => null).handle('stop_voice_recognition', () => 'hello there');
    restore = host.install();
    const { result, rerender } = renderHook((props: [string, string, string, string]) => useVoiceInput(...props), {
      initialProps: ['en', 'local', '', 'small'],
    });
    expect(result.current).toMatchObject({ isSupported: true, isRecording: false, transcript: '', audioLevel: 0 });

    await act(() => result.current.toggleRecording());
    expect(result.current.isRecording).toBe(true);
    rerender(['de', 'openai', 'sk-voice', 'small']);
    await act(() => result.current.toggleRecording());

    expect(host.callsOf('start_voice_recognition')).toEqual([{ lang: 'en' }]);
    expect(host.callsOf('stop_voice_recognition')).toEqual([
      { whisperProvider: 'openai', whisperApiKey: 'sk-voice', whisperModel: 'small' },
    ]);
    expect(result.current.transcript).toBe('hello there.');
    act(() => result.current.clearTranscript());
    expect(result.current.transcript).toBe('');
  });

  it('starts in English by default and stays usable without voice support in the host', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = new FakeHost();
    restore = host.install();
    const { result } = renderHook(() => useVoiceInput());
    await act(() => result.current.toggleRecording());
    expect(host.callsOf('start_voice_recognition')).toEqual([{ lang: 'en' }]);
    expect(result.current.isRecording).toBe(false);
    act(() => host.emit('voice-transcript', '{"level":0.25}'));
    expect(result.current.audioLevel).toBe(0.25);
  });
});
