import { createContext } from 'react';
import type { TerminalActivityStore } from './activityStore';

/**
 * The window's activity store, provided by the app around the terminal workspace. In a module of
 * its own so that the app's first chunk takes only this, not the workspace's model.
 */
export const TerminalActivityContext = createContext<TerminalActivityStore | null>(null);
