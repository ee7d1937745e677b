// Playwright's fake clock, for the page tests and the scenarios they share with the shell's tests.

// Pauses playwright's fake clock a moment (ms) ahead of the page's time and answers where. The
// page's clock runs on while the call travels, and on a loaded machine that can take longer than
// the moment: the clock then refuses to go back, stays paused where it was, and is paused again from
// the time the page reads now.
export async function pauseClockAhead(page, ms = 1000) {
  for (let i = 0; ; i++) {
    const at = await page.evaluate(() => Date.now()) + ms;
    try {
      await page.clock.pauseAt(at);
      return at;
    } catch (e) {
      if (i >= 4 || !/fast-forward to the past/.test(String(e && e.message))) throw e;
    }
  }
}
