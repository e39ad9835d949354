// How long the phone page waits for its cipher key: the bundled PBKDF2-HMAC-SHA256 (100,000
// rounds, pure JavaScript) in Node and in Debian's Chromium, against OpenSSL's through Node
// (the anchor: what the computers pay once per key).
//
//   node bench/phone-derive.mjs BUILD/src/phone/phone-page/seal.bundle.js [runs]
//
// Chromium is driven with tests/phone's playwright-core (run `npm ci` there first); without it
// only the Node figures are printed.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const bundle = fs.readFileSync(process.argv[2], 'utf8');
const runs = Number(process.argv[3] || 7);
const KEY = 'ABCD-EFGH-JKLM-NPQR';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function timed(fn) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  return median(times);
}

const anchor = await timed(() => crypto.pbkdf2Sync(KEY, 'morvelta-x7k2', 100000, 32, 'sha256'));
console.log(`anchor OpenSSL PBKDF2 (node crypto): ${anchor.toFixed(1)} ms`);

const sandbox = { crypto: globalThis.crypto, TextEncoder, TextDecoder, btoa, atob, setTimeout, clearTimeout, console };
vm.createContext(sandbox);
vm.runInContext(`${bundle}\nthis.KovelaSeal = KovelaSeal;`, sandbox);
const same = Buffer.from(await sandbox.KovelaSeal.deriveKey(KEY)).equals(crypto.pbkdf2Sync(KEY, 'morvelta-x7k2', 100000, 32, 'sha256'));
if (!same) throw new Error('the bundled derivation differs from OpenSSL');
const inNode = await timed(() => sandbox.KovelaSeal.deriveKey(KEY));
console.log(`page's PBKDF2 in Node: ${inNode.toFixed(1)} ms, ${(inNode / anchor).toFixed(1)}x the anchor`);

const here = path.dirname(fileURLToPath(import.meta.url));
let chromium;
try {
  ({ chromium } = createRequire(path.join(here, '../tests/phone/package.json'))('playwright-core'));
} catch {
  console.log('Chromium: skipped (no playwright-core in tests/phone/node_modules)');
  process.exit(0);
}
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu'] });
try {
  const page = await browser.newPage();
  await page.addScriptTag({ content: bundle });
  const inChromium = await page.evaluate(async ([key, n]) => {
    const times = [];
    for (let i = 0; i < n; i++) {
      const start = performance.now();
      await KovelaSeal.deriveKey(key);
      times.push(performance.now() - start);
    }
    return times.sort((a, b) => a - b)[Math.floor(n / 2)];
  }, [KEY, runs]);
  console.log(`page's PBKDF2 in Chromium: ${inChromium.toFixed(1)} ms, ${(inChromium / anchor).toFixed(1)}x the anchor`);
} finally {
  await browser.close();
}
