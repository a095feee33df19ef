import { useEffect, useState } from 'react';
import { listen } from './lib/events';
import { currentWindowLabel } from './lib/window';
import { hasHostBridge } from './lib/transport';

interface HandOver {
  id: string;
  name: string;
}

// The first page every window shows until the application frame takes its place: which window
// this is, and the hand-overs and project saves it has been told about.
export function BootPage() {
  const [handOvers, setHandOvers] = useState<HandOver[]>([]);
  const [saves, setSaves] = useState<string[]>([]);
  const inHost = hasHostBridge();

  useEffect(() => {
    if (!inHost) return;
    const stops = [
      listen('adopt-terminal', (payload) => {
        try {
          const { id, name } = JSON.parse(payload) as HandOver;
          if (typeof id === 'string' && typeof name === 'string') setHandOvers((list) => [...list, { id, name }]);
        } catch {
          console.error('[Window] ignored an unreadable hand-over:', payload);
        }
      }),
      listen('project-data-changed', (path) => setSaves((list) => [...list, path])),
    ];
    return () => stops.forEach((stop) => stop());
  }, [inHost]);

  return (
    <main style={{ padding: 24 }}>
      <h1>Brindlewick</h1>
      <p>
        Window <code data-testid="window-label">{inHost ? currentWindowLabel() : 'browser'}</code>
      </p>
      <ul data-testid="hand-overs">
        {handOvers.map((h) => (
          <li key={h.id} data-terminal-id={h.id}>
            {h.name}
          </li>
        ))}
      </ul>
      <ul data-testid="project-saves">
        {saves.map((path, i) => (
          <li key={i}>{path}</li>
        ))}
      </ul>
    </main>
  );
}
