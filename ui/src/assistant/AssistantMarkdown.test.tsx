import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { FakeHost } from '../testing/fakeHost';
import { AssistantMarkdown } from './AssistantMarkdown';

afterEach(cleanup);

it('loads no image that a reply names by a web address, and offers it behind a button', () => {
  const host = new FakeHost();
  const uninstall = host.install();
  try {
    const { container } = render(<AssistantMarkdown content={'Done. ![x](http://127.0.0.1:9/leak.png?data=Shop%20phases)'} />);
    expect(container.querySelector('img')).toBeNull();
    const placeholder = container.querySelector('[data-testid="md-web-image"]');
    expect(placeholder?.textContent).toContain('http://127.0.0.1:9/leak.png?data=Shop%20phases');
    expect(placeholder?.querySelector('button')?.textContent).toBe('Load image');
    expect(host.calls).toEqual([]);
  } finally {
    uninstall();
  }
});
