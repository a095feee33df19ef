import type { ReactNode } from 'react';

/** A titled group of controls with an optional hint below. */
export function SettingGroup({
  title,
  description,
  children,
  hint,
}: {
  title: string;
  description?: string;
  children: ReactNode;
  hint?: string;
}) {
  return (
    <section className="settings-group">
      <h3>{title}</h3>
      {description && <p className="settings-description">{description}</p>}
      {children}
      {hint && <p className="settings-hint">{hint}</p>}
    </section>
  );
}

/** A checkbox with its label. */
export function CheckOption({
  label,
  checked,
  onChange,
  testId,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  testId?: string;
}) {
  return (
    <label className="settings-check">
      <input type="checkbox" data-testid={testId} checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}
