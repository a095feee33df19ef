// Prints which room of ui/src imports which, as a table: a row per importing room, a column per
// imported room, each cell the number of files of the row's room that import from the column's.
// Test files and testing/ are left out: the table is about the page itself.
// Run: npm run --silent rooms (in ui/)
import fs from 'node:fs';
import path from 'node:path';

const src = path.join(path.dirname(new URL(import.meta.url).pathname), '../src');
const files = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full);
    else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) files.push(full);
  }
})(src);

const roomOf = (file) => {
  const first = path.relative(src, file).split(path.sep)[0];
  return first.includes('.') ? '(entry)' : first;
};
const counts = new Map();
for (const file of files) {
  const from = roomOf(file);
  if (from === 'testing') continue;
  const seen = new Set();
  for (const match of fs.readFileSync(file, 'utf8').matchAll(/(?:from|import)\s*\(?\s*['"](\.{1,2}\/[^'"]+)['"]/g)) {
    const to = roomOf(path.resolve(path.dirname(file), match[1]));
    if (to !== from) seen.add(to);
  }
  for (const to of seen) counts.set(`${from} ${to}`, (counts.get(`${from} ${to}`) ?? 0) + 1);
}
const rooms = [...new Set(files.map(roomOf))].filter((room) => room !== 'testing').sort();
const width = Math.max(...rooms.map((room) => room.length));
console.log(' '.repeat(width) + ' │ ' + rooms.map((room) => room.slice(0, 5).padStart(5)).join(' '));
console.log('─'.repeat(width) + '─┼─' + '─'.repeat(rooms.length * 6 - 1));
for (const from of rooms) {
  const cells = rooms.map((to) => String(counts.get(`${from} ${to}`) ?? (from === to ? '·' : '')).padStart(5));
  console.log(from.padEnd(width) + ' │ ' + cells.join(' '));
}
