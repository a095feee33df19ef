import type { ReactNode } from 'react';

/** A titled group of controls with an optional hint below. */
export function SettingGroup({ title, children, hint }: { title: string; children: ReactNode; hint?: string }) {
  return (
    <section className="settings-group">
      <h3>{title}</h3>
      {children}
      {hint && <p className="settings-hint">{hint}</p>}
    </section>
  );
}
