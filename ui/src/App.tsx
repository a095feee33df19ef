import { AppShell } from './shell/app/AppShell';

/** The root of every window. */
export function App() {
  return <AppShell />;
}
