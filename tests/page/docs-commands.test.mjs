// The document editor's commands in Chromium (undo, lists, rules), and the page's narrow layout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, chromiumScenarios, chromiumPage } from './harness.mjs';
import { DOC_COMMAND_SCENARIOS } from './docs-scenarios.mjs';

const env = chromiumScenarios(DOC_COMMAND_SCENARIOS, { adapt: chromiumPage });

test('at 820 px or narrower the page is fluid whatever paper the document has', async () => {
  const page = await openPage(env.browser, env.server.url);
  try {
    for (const [width, fluid] of [[820, true], [600, true], [1100, false]]) {
      await page.setViewportSize({ width, height: 800 });
      const r = await page.evaluate(() => {
        document.body.classList.remove('onhome');
        document.getElementById('app-doc').classList.add('on');
        S.doc.ps = { sz: 'Legal', or: 'l', mt: 40, mb: 40, ml: 50, mr: 50 };
        applyDocPage();
        const pg = document.getElementById('page');
        const wrap = document.getElementById('docwrap');
        const cs = getComputedStyle(pg);
        return { w: pg.getBoundingClientRect().width, view: innerWidth, pad: cs.padding, scroll: wrap.scrollWidth - wrap.clientWidth };
      });
      if (fluid) {
        assert.ok(r.w <= r.view, `${width}: ${JSON.stringify(r)}`);
        assert.equal(r.pad, '22px 18px', String(width));
        assert.ok(r.scroll <= 0, `${width}: ${JSON.stringify(r)}`);
      } else {
        assert.ok(r.w > 1000, `${width}: ${JSON.stringify(r)}`);
      }
    }
  } finally {
    await page.context().close();
  }
});
