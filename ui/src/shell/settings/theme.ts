// Colour schemes and the CSS variables the page is styled with.

export interface Palette {
  bgPrimary: string;
  bgSecondary: string;
  bgElevated: string;
  bgHover: string;
  border: string;
  textPrimary: string;
  textSecondary: string;
}

export interface ColorScheme {
  id: string;
  name: string;
  accent: string;
  dark: Palette;
  light: Palette;
}

function palette(colors: string): Palette {
  const [bgPrimary, bgSecondary, bgElevated, bgHover, border, textPrimary, textSecondary] = colors.split(' ');
  return { bgPrimary, bgSecondary, bgElevated, bgHover, border, textPrimary, textSecondary };
}

// Palettes are listed as bgPrimary, bgSecondary, bgElevated, bgHover, border, textPrimary, textSecondary.
export const SCHEMES: readonly ColorScheme[] = [
  {
    id: 'violet',
    name: 'Violet',
    accent: '#b565d4',
    dark: palette('#1f1525 #19101f #2d1e38 #3a2750 #3a2750 #ede8f4 #9b8fb0'),
    light: palette('#faf7fc #f3eef7 #ffffff #efe8f5 #e0d4ec #2d1e38 #6b5a7d'),
  },
  {
    id: 'gold',
    name: 'Gold',
    accent: '#d4a855',
    dark: palette('#1f1a14 #19140f #2e2518 #453520 #453520 #f0ebe0 #b0a48a'),
    light: palette('#fcfaf5 #f7f3ec #ffffff #f0eadc #e8dcc8 #2e2518 #7d6b4a'),
  },
  {
    id: 'ocean',
    name: 'Ocean',
    accent: '#5b9bd5',
    dark: palette('#141b24 #0f151c #1c2733 #253545 #253545 #e0e8f0 #8a9bb0'),
    light: palette('#f5f8fc #edf2f7 #ffffff #e3ecf5 #d0dde8 #1c2733 #5a6b7d'),
  },
  {
    id: 'emerald',
    name: 'Emerald',
    accent: '#50b87d',
    dark: palette('#141f1a #0f1914 #1c2e24 #254035 #254035 #e0f0e8 #8ab0a0'),
    light: palette('#f5fcf8 #edf7f2 #ffffff #e3f5ec #d0e8dc #1c2e24 #5a7d6b'),
  },
  {
    id: 'rose',
    name: 'Rosé',
    accent: '#d4657a',
    dark: palette('#251519 #1f1013 #381e24 #502735 #502735 #f4e8eb #b08f95'),
    light: palette('#fcf7f8 #f7eef0 #ffffff #f5e8ec #ecd4da #381e24 #7d5a63'),
  },
  {
    id: 'mono',
    name: 'Mono',
    accent: '#888888',
    dark: palette('#1a1a1a #141414 #262626 #333333 #333333 #e8e8e8 #999999'),
    light: palette('#f8f8f8 #f0f0f0 #ffffff #ebebeb #dddddd #1a1a1a #666666'),
  },
];

/** The scheme with this id; an unknown id gives the first scheme. */
export function schemeById(id: string): ColorScheme {
  return SCHEMES.find((scheme) => scheme.id === id) ?? SCHEMES[0];
}

type Rgb = [number, number, number];

// Colours are not checked: a text that is not #rrggbb reads as black channels rather than NaN.
function parseHex(color: string): Rgb {
  const hex = color.replace(/^#/, '');
  const channel = (i: number) => parseInt(hex.slice(i, i + 2), 16) || 0;
  return [channel(0), channel(2), channel(4)];
}

function toHex(rgb: Rgb): string {
  return (
    '#' +
    rgb
      .map((c) =>
        Math.min(255, Math.max(0, Math.round(c)))
          .toString(16)
          .padStart(2, '0'),
      )
      .join('')
  );
}

/** Adds `offset` to each channel, rounding and clamping to 0–255. */
export function offsetColor(color: string, offset: number): string {
  return toHex(parseHex(color).map((c) => c + offset) as Rgb);
}

/** Moves each channel the fraction `t` of the way towards 255. */
export function lighten(color: string, t: number): string {
  return toHex(parseHex(color).map((c) => Math.min(255, Math.round(c + (255 - c) * t))) as Rgb);
}

const BACKGROUND_OFFSETS = {
  dark: { bgSecondary: -10, bgElevated: 20, bgHover: 35, border: 35 },
  light: { bgSecondary: -8, bgElevated: 8, bgHover: -16, border: -25 },
} as const;

/** The four surface colours that go with a custom background. */
export function derivedBackgrounds(background: string, isDark: boolean) {
  const offsets = BACKGROUND_OFFSETS[isDark ? 'dark' : 'light'];
  return {
    bgSecondary: offsetColor(background, offsets.bgSecondary),
    bgElevated: offsetColor(background, offsets.bgElevated),
    bgHover: offsetColor(background, offsets.bgHover),
    border: offsetColor(background, offsets.border),
  };
}

export interface ThemeInput {
  scheme: ColorScheme;
  isDark: boolean;
  customBg: string | null;
  customAccent: string | null;
}

/** The page's theme variables for a scheme, darkness and custom colours. */
export function themeVariables({ scheme, isDark, customBg, customAccent }: ThemeInput): Record<string, string> {
  const colors = isDark ? scheme.dark : scheme.light;
  const accent = customAccent || scheme.accent;
  const surfaces = customBg ? { bgPrimary: customBg, ...derivedBackgrounds(customBg, isDark) } : colors;
  return {
    '--bg-primary': surfaces.bgPrimary,
    '--bg-secondary': surfaces.bgSecondary,
    '--bg-elevated': surfaces.bgElevated,
    '--bg-hover': surfaces.bgHover,
    '--border': surfaces.border,
    '--text-primary': colors.textPrimary,
    // The schemes have no separate muted text colour.
    '--text-secondary': colors.textSecondary,
    '--text-muted': colors.textSecondary,
    '--accent': accent,
    '--accent-hover': lighten(accent, 0.2),
    '--accent-muted': toHex(parseHex(accent)) + '2e',
  };
}

/** Writes the theme variables and "data-theme" onto the root element. */
export function applyTheme(root: HTMLElement, input: ThemeInput): void {
  for (const [name, value] of Object.entries(themeVariables(input))) root.style.setProperty(name, value);
  root.setAttribute('data-theme', input.isDark ? 'dark' : 'light');
}
