import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { launchApp, waitFor } from '../lib/app.mjs';

/** A valid PDF of two 200×260 pt pages, the first filled red, the second blue. */
function twoPagePdf() {
  const stream = (text) => `<< /Length ${text.length} >>\nstream\n${text}\nendstream`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 260] /Contents 5 0 R >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 260] /Contents 6 0 R >>',
    stream('1 0 0 rg 10 10 180 240 re f'),
    stream('0 0 1 rg 10 10 180 240 re f'),
  ];
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const offset = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

describe('Docs: a PDF in the file preview, drawn by the app', () => {
  let app;
  let root;
  const find = (css) => app.driver.findElement(By.css(css));
  const pages = '[data-testid="view-docs"] [data-testid="pdf-page"]';
  // Per page: its size on screen, its canvas size and the colour in its middle.
  const pageState = () =>
    app.run(`return [...document.querySelectorAll('${pages}')].map((c) => {
      const box = c.getBoundingClientRect();
      const middle = c.dataset.drawn ? [...c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data] : null;
      return { width: box.width, height: box.height, canvasWidth: c.width, drawn: c.dataset.drawn === 'true', middle };
    })`);
  const scroller = () => find('[data-testid="view-docs"] [data-testid="pdf-pages"]');
  const scrollTop = () => app.run(`return document.querySelector('[data-testid="view-docs"] [data-testid="pdf-pages"]')?.scrollTop ?? -1`);
  const openPdf = async () => {
    await find('[data-testid="view-docs"] [data-testid="docs-file"][title="two pages.pdf"]').click();
    await waitFor(async () => (await pageState()).filter((page) => page.drawn).length === 2, 'two drawn pages');
  };

  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-pdf-'));
    const projectDir = path.join(root, 'Shop');
    fs.mkdirSync(projectDir);
    fs.writeFileSync(path.join(root, 'two pages.pdf'), twoPagePdf());
    fs.writeFileSync(path.join(root, 'broken.pdf'), twoPagePdf().subarray(0, 40));
    app = await launchApp({ dialogAnswers: [projectDir, [path.join(root, 'two pages.pdf'), path.join(root, 'broken.pdf')]] });
    await waitFor(() => app.run(`return !!document.querySelector('[data-testid="welcome-open"]')`), 'the welcome screen');
    await find('[data-testid="welcome-open"]').click();
    await waitFor(() => fs.existsSync(path.join(projectDir, '.brindlewick', 'project.json')), 'the project data');
    await find('[data-testid="nav-docs"]').click();
    await waitFor(
      () => app.run(`return !!document.querySelector('[data-testid="view-docs"]:not([hidden]) [data-testid="docs-view"]')`),
      'the Docs view',
    );
    await find('.docs-tabs button:nth-child(2)').click();
    await find('[data-testid="docs-import"]').click();
    await waitFor(
      () => app.run(`return document.querySelectorAll('[data-testid="view-docs"] [data-testid="docs-file"]').length === 2`),
      'the imported PDFs in the list',
    );
  });
  after(async () => {
    await app?.close();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('draws both pages in order, and the zoom keys and buttons resize and redraw them', async () => {
    await openPdf();
    const [first, second] = await pageState();
    const [r1, g1, b1, a1] = first.middle;
    assert.ok(r1 > 200 && g1 < 60 && b1 < 60 && a1 === 255, `page 1 is red in its middle: ${first.middle}`);
    const [r2, , b2] = second.middle;
    assert.ok(b2 > 200 && r2 < 60, `page 2 is blue in its middle: ${second.middle}`);
    assert.ok(Math.abs(first.height / first.width - 260 / 200) < 0.02, 'the page keeps its proportions');

    await app.driver.actions().sendKeys('+').perform();
    await waitFor(async () => (await find('[data-testid="docs-zoom"]').getText()) === '125%', 'the zoom');
    await waitFor(async () => {
      const state = await pageState();
      return state.every((page) => Math.abs(page.width - first.width * 1.25) < 2 && page.canvasWidth > first.canvasWidth);
    }, 'both pages 125 % as wide, drawn again at that size');

    await find('[data-testid="docs-file-preview"] button[title="Zoom out"]').click();
    await find('[data-testid="docs-file-preview"] button[title="Zoom out"]').click();
    await waitFor(async () => (await pageState()).every((page) => Math.abs(page.width - first.width * 0.75) < 2), 'both pages at 75 %');
    await app.driver.actions().sendKeys('0').perform();
    await waitFor(async () => (await pageState()).every((page) => Math.abs(page.width - first.width) < 2), 'both pages fitted again');
  });

  it('shows the PDF again where it was scrolled to', async () => {
    await scroller().click();
    await app.driver.actions().sendKeys(Key.PAGE_DOWN).perform();
    await waitFor(async () => (await scrollTop()) > 100, 'the pages scrolled by the key');
    // Still again for a moment: the position is taken once scrolling stops.
    let last = -1;
    await waitFor(async () => {
      const now = await scrollTop();
      const still = now === last;
      last = now;
      return still;
    }, 'the scrolling to end');
    const scrolled = last;

    await find('[data-testid="docs-file-preview"] button[title="Close"]').click();
    await waitFor(async () => (await pageState()).length === 0, 'the preview closed');
    await openPdf();
    await waitFor(async () => Math.abs((await scrollTop()) - scrolled) < 1, `the pages scrolled to ${scrolled} again`);
  });

  it('says so when a PDF cannot be read, and shows the next one', async () => {
    await find('[data-testid="view-docs"] [data-testid="docs-file"][title="broken.pdf"]').click();
    const alert = await waitFor(async () => {
      const [shown] = await app.driver.findElements(By.css('[data-testid="docs-file-preview"] [role="alert"]'));
      return shown;
    }, 'the failure');
    assert.match(await alert.getText(), /^This PDF cannot be shown: \S/);
    await openPdf();
  });
});
