import { describe, expect, it } from 'vitest';
import { AdoptionQueue, parseAdoption } from './adoptions';

describe('the hand-over queue', () => {
  it('keeps hand-overs in order until taken, then passes later ones straight on, and keeps them again once released', () => {
    const queue = new AdoptionQueue();
    let changes = 0;
    queue.subscribe(() => changes++);
    queue.receive({ id: 'a', name: 'A' });
    queue.receive({ id: 'b', name: 'B' });
    expect(queue.hasWaiting()).toBe(true);

    const taken: string[] = [];
    const release = queue.take((adoption) => taken.push(adoption.id));
    expect(taken).toEqual(['a', 'b']);
    expect(queue.hasWaiting()).toBe(false);
    queue.receive({ id: 'c', name: 'C' });
    expect(taken).toEqual(['a', 'b', 'c']);
    expect(changes).toBe(2);

    release();
    queue.receive({ id: 'd', name: 'D' });
    expect(taken).toEqual(['a', 'b', 'c']);
    const later: string[] = [];
    queue.take((adoption) => later.push(adoption.id));
    expect(later).toEqual(['d']);
  });

  it.each([
    ['{"id":"term_1","name":"Server \\"dev\\""}', { id: 'term_1', name: 'Server "dev"' }],
    ['{"id":"term_1","name":""}', { id: 'term_1', name: '' }],
    ['{"id":"","name":"x"}', null],
    ['{"id":7,"name":"x"}', null],
    ['{"id":"term_1"}', null],
    ['null', null],
    ['not json', null],
  ])('reads %s', (payload, expected) => {
    expect(parseAdoption(payload)).toEqual(expected);
  });
});
