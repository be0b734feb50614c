// Runs in the app's page (scripts/bench sends it through WebDriver): for each size, `runs` round trips
// of the `greet` command with a name of that many bytes (the answer is as large), alternating with a
// fetch of the asset /bench/<size>.txt of the same size from the app's own scheme; two warm-up rounds
// are dropped. Answers {size: {ipc: [ms...], asset: [ms...]}}.
const [sizes, runs, done] = arguments;
(async () => {
  const out = {};
  for (const size of sizes) {
    const body = JSON.stringify({ name: 'x'.repeat(size) });
    const ipc = [];
    const asset = [];
    for (let i = 0; i < runs + 2; i++) {
      let t = performance.now();
      const r = await fetch('ipc://localhost/greet', { method: 'POST', body });
      const answer = JSON.parse(await r.text());
      if (!r.ok || answer.length < size) throw new Error('greet answered ' + r.status);
      const a = performance.now() - t;
      t = performance.now();
      const f = await fetch('quarn://localhost/bench/' + size + '.txt?' + i, { cache: 'no-store' });
      const text = await f.text();
      if (!f.ok || text.length !== size) throw new Error('asset of ' + text.length + ' bytes');
      const b = performance.now() - t;
      if (i >= 2) {
        ipc.push(a);
        asset.push(b);
      }
    }
    out[size] = { ipc, asset };
  }
  done(out);
})().catch((e) => done({ error: String(e) }));
