import { useEffect, useRef, useState } from 'react';

interface RenameFieldProps {
  initial: string;
  /** Called with the trimmed text when it is not blank; a blank text keeps the old name. */
  onSave(text: string): void;
  onEnd(): void;
  className?: string;
  testId?: string;
}

/** Renaming in place: Enter or leaving the field saves, Escape ends without saving. */
export function RenameField({ initial, onSave, onEnd, className, testId }: RenameFieldProps) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    const trimmed = text.trim();
    if (save && trimmed !== '') onSave(trimmed);
    onEnd();
  };
  return (
    <input
      ref={input}
      className={className ?? 'docs-rename'}
      data-testid={testId}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') finish(true);
        if (event.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}
