import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VoiceInput } from '../shell/voice';
import { DictationNotice } from './DictationNotice';
import { useVoiceRouting } from './voiceRouting';

afterEach(cleanup);

describe('dictation that no field takes', () => {
  it('is handed on instead of dropped', () => {
    const clearTranscript = vi.fn();
    const unclaimed = vi.fn();
    const voice = { transcript: 'spoken words', clearTranscript } as unknown as VoiceInput;
    // The Settings view: no consumer of the view takes a transcript.
    renderHook(() => useVoiceRouting(voice, 'settings', unclaimed));
    expect(unclaimed).toHaveBeenCalledWith('spoken words');
    expect(clearTranscript).toHaveBeenCalled();
  });

  function Harness() {
    const [text, setText] = useState<string | null>('spoken\nwords');
    const [value, setValue] = useState('Hello ');
    return (
      <>
        <textarea data-testid="field" value={value} onChange={(event) => setValue(event.target.value)} />
        {text !== null && <DictationNotice text={text} onDone={() => setText(null)} />}
      </>
    );
  }

  it('Insert puts it into the next field the user enters, as typed keys, and the notice goes', () => {
    render(<Harness />);
    expect(screen.getByTestId('dictation-notice-text').textContent).toBe('spoken\nwords');
    fireEvent.click(screen.getByTestId('dictation-insert'));
    expect(screen.getByTestId('field')).toHaveProperty('value', 'Hello ');
    const field = screen.getByTestId('field') as HTMLTextAreaElement;
    field.setSelectionRange(6, 6);
    act(() => field.focus());
    expect(field.value).toBe('Hello spoken words');
    expect(screen.queryByTestId('dictation-notice')).toBeNull();
  });

  it('Copy puts it on the clipboard; Dismiss only closes', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    render(<Harness />);
    await act(async () => fireEvent.click(screen.getByTestId('dictation-copy')));
    expect(writeText).toHaveBeenCalledWith('spoken\nwords');
    expect(screen.queryByTestId('dictation-notice')).toBeNull();
    vi.unstubAllGlobals();

    cleanup();
    render(<Harness />);
    fireEvent.click(screen.getByTestId('dictation-dismiss'));
    expect(screen.queryByTestId('dictation-notice')).toBeNull();
    expect(screen.getByTestId('field')).toHaveProperty('value', 'Hello ');
  });
});
