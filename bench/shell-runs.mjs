// What the page benchmarks share: the runs asked for on the command line, medians, and the real
// shell started fresh for each run.
import { existsSync } from 'node:fs';

// [runs, withShell] from `[runs] [--shell]`.
export function benchArgs(defaultRuns) {
  const args = process.argv.slice(2);
  return [Math.max(1, Number(args.find((a) => /^\d+$/.test(a))) || defaultRuns), args.includes('--shell')];
}

export const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// Runs fn(session) in `runs` shells one after another, each with a home of its own (prepare(home)
// fills it first) and the built-in page ready after the loader; fn answers false to stop. Answers
// false, having said so, when there is no built shell.
export async function inFreshShells(runs, fn, prepare = () => {}) {
  const { freshHome, startSession, sleep, BINARY } = await import('../tests/e2e/driver.mjs');
  if (!existsSync(BINARY)) {
    console.log(`shell: no binary at ${BINARY}`);
    return false;
  }
  for (let i = 0; i < runs; i++) {
    const home = freshHome();
    prepare(home);
    const s = await startSession({ env: home.env });
    try {
      await s.navigate('dovira://localhost/boot.html');
      await s.waitReady();
      if ((await fn(s)) === false) break;
    } finally {
      await s.close();
    }
    // One instance per session bus: let this process end before the next one starts.
    await sleep(2000);
  }
  return true;
}
