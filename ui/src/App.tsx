import { AppShell } from './app/AppShell';

/** The root of every window. */
export function App() {
  return <AppShell />;
}
