import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { VoiceButton, type VoiceControls } from './VoiceButton';

afterEach(cleanup);

function controls(changes: Partial<VoiceControls> = {}): VoiceControls {
  return {
    isRecording: false,
    isTranscribing: false,
    audioLevel: 0,
    problem: null,
    toggleRecording: vi.fn(async () => {}),
    dismissProblem: vi.fn(),
    ...changes,
  };
}

const litBars = (container: HTMLElement) => container.querySelectorAll('.dictation-level-bar.lit').length;

describe('VoiceButton', () => {
  it('toggles recording and leaves the focus in the input the user was typing in', () => {
    const voice = controls();
    render(
      <>
        <input aria-label="command" />
        <VoiceButton voice={voice} />
      </>,
    );
    const input = screen.getByLabelText('command');
    input.focus();
    const button = screen.getByRole('button', { name: 'Start voice input (Ctrl+Shift+Space)' });
    expect(fireEvent.mouseDown(button)).toBe(false); // the default (moving the focus) was prevented
    fireEvent.click(button);
    expect(voice.toggleRecording).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(input);
    expect(button.getAttribute('aria-pressed')).toBe('false');
  });

  it.each([
    [0, 0],
    [0.1, 0],
    [0.3, 1],
    [0.5, 2],
    [0.88, 4],
    [1, 4],
    [7, 4],
  ])('while recording, a level of %d lights %d bars', (audioLevel, bars) => {
    const { container } = render(<VoiceButton voice={controls({ isRecording: true, audioLevel })} />);
    expect(litBars(container)).toBe(bars);
    expect(screen.getByRole('button', { name: 'Stop and transcribe (Ctrl+Shift+Space)' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('shows no level when not recording and cannot be pressed while transcribing', () => {
    const voice = controls({ isTranscribing: true, audioLevel: 0.9 });
    const { container } = render(<VoiceButton voice={voice} />);
    expect(container.querySelector('.dictation-level')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Transcribing…' }));
    expect(voice.toggleRecording).not.toHaveBeenCalled();
  });

  it.each([
    [{ kind: 'noMicrophone', detail: 'failed to start recording' }, 'No microphone available.'],
    [
      { kind: 'noTranscriber', detail: 'whisper-cli binary not found' },
      'No speech-to-text available: whisper-cli was found neither beside the app nor on PATH.',
    ],
    [{ kind: 'unavailable', detail: 'voxtrel binary not found' }, 'Voice input is not available: voxtrel binary not found'],
    [{ kind: 'transcribeFailed', detail: 'OpenAI API error: {"code":401}' }, 'Transcription failed: OpenAI API error: {"code":401}'],
  ] as const)('explains a %j problem', (problem, text) => {
    const voice = controls({ problem });
    render(<VoiceButton voice={voice} />);
    expect(screen.getByRole('alert').textContent).toContain(text);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(voice.dismissProblem).toHaveBeenCalled();
  });
});
