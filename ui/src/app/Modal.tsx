import { useEffect, type ReactNode } from 'react';

interface ModalProps {
  /** Called for a click outside the dialog and for Escape. */
  onDismiss(): void;
  className?: string;
  testId?: string;
  label?: string;
  children: ReactNode;
}

/** A dialog over the window; a click on the backdrop or Escape dismisses it. */
export function Modal({ onDismiss, className, testId, label, children }: ModalProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onDismiss]);
  return (
    <div className="modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onDismiss()}>
      <div className={`modal ${className ?? ''}`} role="dialog" aria-modal="true" aria-label={label} data-testid={testId}>
        {children}
      </div>
    </div>
  );
}
