import fs from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

// ARCHITECTURE.md is the map a newcomer reads first: its rooms are the folders on disk, and every page
// it points to exists.
const root = path.join(__dirname, '../..');
const map = fs.readFileSync(path.join(root, 'ARCHITECTURE.md'), 'utf8');
const roomsBlock = map.slice(map.indexOf('## Rooms'), map.indexOf('## Who may know whom'));

const folders = (dir: string) =>
  fs
    .readdirSync(path.join(root, dir), { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && entry.name !== 'tests')
    .map((entry) => entry.name);

// The rooms named under a heading line such as "host/" or "ui/src/", as the map indents them.
function roomsUnder(heading: string): string[] {
  const lines = roomsBlock.split('\n');
  const start = lines.findIndex((line) => line.startsWith(heading));
  const rooms: string[] = [];
  for (const line of lines.slice(start + 1)) {
    const room = /^ {2}([a-z][\w-]*)\/\s/.exec(line);
    if (room) rooms.push(room[1]);
    else if (!line.startsWith('  ')) break;
  }
  return rooms;
}

describe('the architecture map', () => {
  it.each([['host/'], ['ui/src/']])('names every room of %s and no other', (dir) => {
    expect(roomsUnder(dir).sort()).toEqual(folders(dir).sort());
  });

  it('points only to pages that exist', () => {
    const links = [...map.matchAll(/\]\(([^)]+\.md)\)/g)].map((match) => match[1]);
    expect(links.length).toBeGreaterThan(0);
    expect(links.filter((link) => !fs.existsSync(path.join(root, link)))).toEqual([]);
  });

  it('fits on two screens', () => {
    expect(map.split('\n').length).toBeLessThanOrEqual(100);
  });
});
