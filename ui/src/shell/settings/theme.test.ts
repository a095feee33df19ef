import { describe, expect, it } from 'vitest';
import { applyTheme, derivedBackgrounds, lighten, schemeById, SCHEMES, themeVariables } from './theme';

describe('colour arithmetic', () => {
  it.each([
    [true, { bgSecondary: '#767676', bgElevated: '#949494', bgHover: '#a3a3a3', border: '#a3a3a3' }],
    [false, { bgSecondary: '#787878', bgElevated: '#888888', bgHover: '#707070', border: '#676767' }],
  ])('derives the surfaces of #808080 (dark: %s)', (isDark, expected) => {
    expect(derivedBackgrounds('#808080', isDark)).toEqual(expected);
  });

  it('clamps each channel to 0–255', () => {
    expect(derivedBackgrounds('#05fa80', true)).toEqual({
      bgSecondary: '#00f076',
      bgElevated: '#19ff94',
      bgHover: '#28ffa3',
      border: '#28ffa3',
    });
  });

  it.each([
    ['#b565d4', 0.2, '#c484dd'],
    ['#000000', 0.5, '#808080'],
    ['#ffffff', 0.2, '#ffffff'],
    ['#B565D4', 0, '#b565d4'],
  ])('lightens %s by %s to %s', (color, t, expected) => {
    expect(lighten(color, t)).toBe(expected);
  });
});

describe('theme variables', () => {
  const violet = schemeById('violet');

  it('uses the scheme palette and accent without custom colours', () => {
    expect(themeVariables({ scheme: violet, isDark: true, customBg: null, customAccent: null })).toEqual({
      '--bg-primary': '#1f1525',
      '--bg-secondary': '#19101f',
      '--bg-elevated': '#2d1e38',
      '--bg-hover': '#3a2750',
      '--border': '#3a2750',
      '--text-primary': '#ede8f4',
      '--text-secondary': '#9b8fb0',
      '--text-muted': '#9b8fb0',
      '--accent': '#b565d4',
      '--accent-hover': '#c484dd',
      '--accent-muted': '#b565d42e',
    });
  });

  it('derives the surfaces from a custom background and takes a custom accent', () => {
    const vars = themeVariables({ scheme: schemeById('ocean'), isDark: false, customBg: '#808080', customAccent: '#000000' });
    expect(vars).toMatchObject({
      '--bg-primary': '#808080',
      '--bg-secondary': '#787878',
      '--border': '#676767',
      '--text-primary': '#1c2733',
      '--accent': '#000000',
      '--accent-hover': '#333333',
      '--accent-muted': '#0000002e',
    });
  });

  it('lists the six schemes in order', () => {
    expect(SCHEMES.map((s) => `${s.id}:${s.name}`)).toEqual([
      'violet:Violet',
      'gold:Gold',
      'ocean:Ocean',
      'emerald:Emerald',
      'rose:Rosé',
      'mono:Mono',
    ]);
    expect(schemeById('rose').light.border).toBe('#ecd4da');
  });

  it('writes the variables and data-theme onto the root element', () => {
    const root = document.createElement('div');
    applyTheme(root, { scheme: schemeById('mono'), isDark: false, customBg: null, customAccent: null });
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.style.getPropertyValue('--bg-primary')).toBe('#f8f8f8');
    expect(root.style.getPropertyValue('--accent-muted')).toBe('#8888882e');
  });
});
