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
