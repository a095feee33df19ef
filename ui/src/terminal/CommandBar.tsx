import { useTranslate } from '../shell/i18n';
import { VoiceButton, type VoiceControls } from '../shell/voice';
import { suggestionsFor, type Shortcut } from '../agents/agentCommands';

/** The tallest the input grows to, in pixels. */
export const COMMAND_BAR_MAX_HEIGHT = 120;

/** Sets a command input's height to its content, up to the maximum. */
export function growToContent(input: HTMLTextAreaElement): void {
  input.style.height = 'auto';
  input.style.height = `${Math.min(input.scrollHeight, COMMAND_BAR_MAX_HEIGHT)}px`;
}

/** Back to the one-row height of the style sheet. */
export function resetHeight(input: HTMLTextAreaElement): void {
  input.style.height = '';
}

export interface CommandBarProps {
  tabId: string;
  text: string;
  /** Why the last submit sent nothing; shown until the text changes. */
  error?: string;
  model: string;
  onChange(text: string): void;
  onSubmit(shortcut?: Shortcut['command']): void;
  onFocusChange(focused: boolean): void;
  inputRef(element: HTMLTextAreaElement | null): void;
  /** Offers dictation into the bar when given. */
  voice?: VoiceControls;
}

export function CommandBar({ tabId, text, error, model, onChange, onSubmit, onFocusChange, inputRef, voice }: CommandBarProps) {
  const t = useTranslate();
  const suggestions = suggestionsFor(text, model);

  return (
    <div className="terminal-command-bar" data-command-bar={tabId}>
      {suggestions.length > 0 && (
        <div className="terminal-suggestions" role="listbox">
          {suggestions.map((shortcut) => (
            <div
              key={shortcut.command}
              role="option"
              aria-selected={false}
              className="terminal-suggestion"
              // Pressing (not clicking) submits, so the input keeps its focus.
              onMouseDown={(event) => {
                event.preventDefault();
                onSubmit(shortcut.command);
              }}
            >
              <span className="terminal-suggestion-command">{shortcut.command}</span>
              <span className="terminal-suggestion-description">{shortcut.description}</span>
            </div>
          ))}
        </div>
      )}
      {error && (
        <div className="terminal-command-error" role="alert">
          {error}
        </div>
      )}
      <span className="terminal-command-prompt">$</span>
      <textarea
        ref={inputRef}
        className="terminal-command-input"
        rows={1}
        value={text}
        placeholder={t('terminal.commandPlaceholder')}
        spellCheck={false}
        onChange={(event) => {
          const input = event.currentTarget;
          onChange(input.value);
          requestAnimationFrame(() => growToContent(input));
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
            event.preventDefault();
            onSubmit();
          }
        }}
        onFocus={() => onFocusChange(true)}
        onBlur={() => onFocusChange(false)}
      />
      {voice && <VoiceButton voice={voice} />}
    </div>
  );
}
