// Terminal colours follow the application's theme variables; the ANSI palette is fixed.
import type { ISearchDecorationOptions } from '@xterm/addon-search';
import type { ITheme } from '@xterm/xterm';

/** Reads a custom property of the root element, trimmed ("" when unset). */
export type ReadVariable = (name: string) => string;

export const readRootVariable: ReadVariable = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();

const DEFAULT_ACCENT = '#b565d4';

function themed(read: ReadVariable, name: string, fallback: string): string {
  return read(name).trim() || fallback;
}

export function terminalTheme(read: ReadVariable = readRootVariable): ITheme {
  const background = themed(read, '--bg-primary', '#1f1525');
  const foreground = themed(read, '--text-primary', '#ede8f4');
  const accent = themed(read, '--accent', DEFAULT_ACCENT);
  return {
    background,
    foreground,
    cursor: accent,
    selectionBackground: themed(read, '--bg-hover', '#4a3560'),
    black: background,
    red: '#eb6f92',
    green: '#9ccfd8',
    yellow: '#f6c177',
    blue: accent,
    magenta: '#c87de6',
    cyan: '#9ccfd8',
    white: foreground,
    brightBlack: themed(read, '--text-secondary', '#7a6890'),
    brightRed: '#eb6f92',
    brightGreen: '#9ccfd8',
    brightYellow: '#f6c177',
    brightBlue: '#c87de6',
    brightMagenta: '#c87de6',
    brightCyan: '#9ccfd8',
    brightWhite: foreground,
  };
}

/** Search decorations derived from the accent colour; the suffixes are alpha values of #rrggbb. */
export function searchDecorations(read: ReadVariable = readRootVariable): ISearchDecorationOptions {
  const accent = themed(read, '--accent', DEFAULT_ACCENT);
  return {
    matchBackground: `${accent}30`,
    matchBorder: `${accent}60`,
    matchOverviewRuler: `${accent}80`,
    activeMatchBackground: accent,
    activeMatchBorder: '#ffffff',
    activeMatchColorOverviewRuler: accent,
  };
}
