// Memory of a process tree, for the benchmarks that measure the shell's processes.
import { readFileSync, readdirSync } from 'node:fs';

// Every process below pid (the shell's web, network and helper processes), pid included.
export function tree(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), { ppid: Number(rest[1]), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* gone */ }
  }
  const out = [{ pid, name: parents.get(pid)?.name }];
  for (let i = 0; i < out.length; i++)
    for (const [child, info] of parents) if (info.ppid === out[i].pid) out.push({ pid: child, name: info.name });
  return out;
}

// Proportional set size of one process, in kB (0 once it is gone).
export function pssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}
