import { describe, expect, it } from 'vitest';
import { imageSourceOf } from './remoteImages';

describe('where an image address leads', () => {
  // The packaged app's page and the development server's page.
  const APP = 'app://localhost/';
  const DEV = 'http://localhost:1420/';
  it.each([
    [APP, 'assets/a.png', { kind: 'page', src: 'assets/a.png' }],
    [APP, '/a.png', { kind: 'page', src: '/a.png' }],
    [APP, 'blob:app://localhost/123', { kind: 'page', src: 'blob:app://localhost/123' }],
    [APP, 'data:image/svg+xml,<svg/>', { kind: 'page', src: 'data:image/svg+xml,<svg/>' }],
    [APP, 'http://x.org/a.png?q=1', { kind: 'web', url: 'http://x.org/a.png?q=1' }],
    [APP, ' https://X.org/a.png', { kind: 'web', url: 'https://x.org/a.png' }],
    [APP, '//x.org/a.png', { kind: 'web', url: 'https://x.org/a.png' }],
    [APP, 'app://elsewhere/a.png', { kind: 'none' }],
    [APP, 'data:text/html,<b>x</b>', { kind: 'none' }],
    [APP, 'mailto:ann@x.org', { kind: 'none' }],
    [DEV, 'a.png', { kind: 'page', src: 'a.png' }],
    [DEV, 'http://localhost:1420/a.png', { kind: 'page', src: 'http://localhost:1420/a.png' }],
    // Resolved as the page would: a backslash makes this another host on an http page.
    [DEV, '/\\x.org/a.png', { kind: 'web', url: 'http://x.org/a.png' }],
    [DEV, 'http://localhost:1421/a.png', { kind: 'web', url: 'http://localhost:1421/a.png' }],
    [DEV, '//localhost:1420/a.png', { kind: 'web', url: 'https://localhost:1420/a.png' }],
  ])('on %s: %s', (base, src, expected) => expect(imageSourceOf(src, base)).toEqual(expected));
});
