// Browser test of the phone page that Kovela Sync serves on its HTTP port.
//
// Drives Debian's Chromium (playwright-core, no downloaded browser) as an Android phone against a
// running program and checks pairing, the history list, copying, sending, refreshing and forgetting
// the key, and that the page talks to the computer only in sealed envelopes. The program must
// already hold at least one text item in its history.
//
// With CAPTURE set (a file name; needs root), tcpdump records the whole session on CAPTURE_IFACE
// (default lo) and a closing check searches the recording for the key, the derived cipher key and
// every history text in clear.
//
//   cd tests/phone && npm ci
//   BASE_URL=http://127.0.0.1:47820 KEY=K7QM-2XPA-9RTE-HW4N [SCREENSHOT=out.png] [CAPTURE=out.pcap] \
//     node phone_page_test.mjs
//
// Prints "ok - ..." / "not ok - ..." per check and a closing "N passed, N failed" line; exits 0 only
// when every check passed. Every request goes to BASE_URL, which must be a loopback address.

import crypto from 'node:crypto';
import { chromium } from 'playwright-core';
import { findInCapture, startCapture, tcpStreams } from './capture.mjs';

const BASE_URL = (process.env.BASE_URL || '').replace(/\/+$/, '');
const KEY = process.env.KEY || '';
const SCREENSHOT = process.env.SCREENSHOT || '';
const CAPTURE = process.env.CAPTURE || '';
const CAPTURE_IFACE = process.env.CAPTURE_IFACE || 'lo';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const WAIT_MS = 10_000;

if (!BASE_URL || !KEY) {
  console.error('BASE_URL and KEY must be set, e.g. BASE_URL=http://127.0.0.1:47820 KEY=XXXX-XXXX-XXXX-XXXX');
  process.exit(2);
}
const base = new URL(BASE_URL);
if (!/^(127\.\d+\.\d+\.\d+|localhost|\[::1\])$/.test(base.hostname)) {
  console.error(`BASE_URL must point at this machine (loopback), not ${base.hostname}`);
  process.exit(2);
}
const ORIGIN = base.origin;

// An Android phone: the page must then name itself "Android" in x-device.
const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 2,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Mobile Safari/537.36',
  locale: 'tr-TR',
  timezoneId: 'Europe/Istanbul',
  colorScheme: 'light',
  serviceWorkers: 'block',
};
const EXPECTED_DEVICE = 'Android';

const normalKey = KEY.trim().toUpperCase();
const WRONG_KEY = normalKey === 'ZZZZ-ZZZZ-ZZZZ-ZZZZ' ? 'YYYY-YYYY-YYYY-YYYY' : 'ZZZZ-ZZZZ-ZZZZ-ZZZZ';
// What the user types: lower case with stray spaces around it.
const TYPED_KEY = `  ${KEY.trim().toLowerCase()} `;
// Every spelling of the key that must never turn up in a URL or the console.
const KEY_FORMS = [...new Set([KEY.trim(), normalKey, KEY.trim().toLowerCase(), normalKey.replace(/-/g, ''),
  encodeURIComponent(KEY.trim())])].filter((k) => k.length >= 4);

// Image and file entries describe something that stays on the computer; they are shown, not copied.
const ON_COMPUTER = /^\s*(🖼|📄|📁|🗂)/u;
const isOnComputer = (text) => ON_COMPUTER.test(text) && /\(bilgisayarda\)\s*$/.test(text);
const SHOWN_CHARS = 1500;

// ---------------------------------------------------------------------------------------------
const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push(true);
    console.log(`ok - ${name}`);
  } catch (err) {
    results.push(false);
    console.log(`not ok - ${name}\n    ${String(err && err.message ? err.message : err).replace(/\n/g, '\n    ')}`);
  }
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Calls probe until it returns null (done) or the time is up; then fails with its last complaint.
async function eventually(probe, timeout = WAIT_MS) {
  const end = Date.now() + timeout;
  let complaint = 'condition never checked';
  while (Date.now() < end) {
    complaint = await probe();
    if (complaint == null) return;
    await sleep(150);
  }
  throw new Error(complaint);
}

const serverClip = () => sealedCall('list');
const isSealedCall = (r) => r.method() === 'POST' && new URL(r.url()).pathname === '/api/sealed';

const shortText = (s) => JSON.stringify(s.length > 60 ? `${s.slice(0, 60)}…` : s);

// ---- the sealed channel, spoken with Node's own cipher (OpenSSL), independently of the page ----
const CIPHER_KEY = crypto.pbkdf2Sync(Buffer.from(normalKey, 'utf8'), 'morvelta-x7k2', 100000, 32, 'sha256');

// The key in every form a careless page might send it in, the derived cipher key included.
const secretForms = [...KEY_FORMS, Buffer.from(normalKey).toString('base64'), CIPHER_KEY.toString('hex'),
  CIPHER_KEY.toString('base64')];

function seal(message, key = CIPHER_KEY) {
  const iv = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  const data = Buffer.concat([cipher.update(JSON.stringify(message), 'utf8'), cipher.final()]);
  return JSON.stringify({ iv: iv.toString('base64'), tag: cipher.getAuthTag().toString('base64'), data: data.toString('base64') });
}

// The message inside an envelope (text or object), or null.
function open(envelope, key = CIPHER_KEY) {
  try {
    const outer = typeof envelope === 'string' ? JSON.parse(envelope) : envelope;
    const decipher = crypto.createDecipheriv('aes-256-gcm', key, Buffer.from(outer.iv, 'base64'));
    decipher.setAuthTag(Buffer.from(outer.tag, 'base64'));
    const plain = Buffer.concat([decipher.update(Buffer.from(outer.data, 'base64')), decipher.final()]);
    return JSON.parse(plain.toString('utf8'));
  } catch {
    return null;
  }
}

// One sealed request as the page makes it; the reply opened and checked to answer it.
async function sealedCall(op, fields = {}) {
  const id = crypto.randomBytes(8).toString('hex');
  const res = await fetch(`${ORIGIN}/api/sealed`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: seal({ v: 1, id, ts: Date.now(), op, ...fields }),
    cache: 'no-store',
  });
  const text = await res.text();
  const body = open(text);
  if (!body) throw new Error(`the reply to "${op}" (${res.status}) does not open with the key: ${text.slice(0, 120)}`);
  if (body.re !== id) throw new Error(`the reply to "${op}" answers ${JSON.stringify(body.re)}, not ${id}`);
  return { status: res.status, body };
}

// ---------------------------------------------------------------------------------------------
const watchdog = setTimeout(() => {
  console.log('not ok - whole run\n    gave up after 180 s');
  console.log(`${results.filter(Boolean).length} passed, ${results.filter((r) => !r).length + 1} failed`);
  process.exit(1);
}, 180_000);
watchdog.unref();

// Everything from here on is recorded, when asked for.
const capture = CAPTURE ? await startCapture({ iface: CAPTURE_IFACE, port: base.port || 80, file: CAPTURE }) : null;
const clearTexts = new Set();  // every history text the session handled, to look for in the recording

const browser = await chromium.launch({
  executablePath: CHROMIUM,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

const requests = [];   // every request any page of the context made
const consoleLines = [];
const pageErrors = [];

try {
  const context = await browser.newContext(PHONE);
  // The page's clock runs as usual, but the test can stop its timers (see the composer check).
  await context.clock.install();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  context.on('request', (r) => requests.push({ url: r.url(), method: r.method(), headers: r.headers(), body: r.postData() }));
  context.on('console', (m) => consoleLines.push(m.text()));
  context.on('page', (p) => p.on('pageerror', (e) => pageErrors.push(String(e))));

  const page = await context.newPage();
  page.on('pageerror', (e) => pageErrors.push(String(e)));

  const keyInput = page.getByLabel('Eşleştirme anahtarı');
  const connect = page.getByRole('button', { name: 'Bağlan' });
  const composer = page.getByLabel('Bilgisayara gönderilecek metin');
  const sendButton = page.getByRole('button', { name: 'Gönder', exact: true });
  const listTexts = () => page.locator('#list > li .text').allTextContents();

  // 1 ---------------------------------------------------------------------------------------
  await check('a wrong key shows "Anahtar yanlış" and keeps the key form', async () => {
    const res = await page.goto(`${ORIGIN}/`);
    assert(res && res.status() === 200, `GET / answered ${res && res.status()}`);
    const type = (res.headers()['content-type'] || '').toLowerCase().replace(/\s+/g, '');
    assert(type === 'text/html;charset=utf-8', `GET / content type is "${type}", not text/html; charset=utf-8`);

    await keyInput.waitFor({ state: 'visible', timeout: WAIT_MS }).catch(() => {
      throw new Error('no key form ("Eşleştirme anahtarı") on the first visit');
    });
    assert(await keyInput.getAttribute('type') === 'password', 'the key field is not a password field');
    assert(await keyInput.getAttribute('autocomplete') === 'off', 'the key field lacks autocomplete="off"');

    await keyInput.fill(WRONG_KEY);
    await page.getByRole('button', { name: 'Göster' }).click();
    assert(await keyInput.getAttribute('type') === 'text', '"Göster" does not reveal the key');
    await page.getByRole('button', { name: 'Gizle' }).click();
    assert(await keyInput.getAttribute('type') === 'password', '"Gizle" does not hide the key again');

    await connect.click();
    await page.getByRole('alert').filter({ hasText: 'Anahtar yanlış' }).first()
      .waitFor({ state: 'visible', timeout: WAIT_MS })
      .catch(() => { throw new Error('"Anahtar yanlış" was not shown after a wrong key'); });
    assert(await keyInput.isVisible(), 'the key form went away after a wrong key');
    assert(await page.locator('#list > li').count() === 0, 'history items are shown after a wrong key');
    const stored = await page.evaluate(() => Object.values(localStorage).join('\n'));
    assert(!stored.includes(WRONG_KEY), 'the wrong key was kept in localStorage');
  });

  // 2 ---------------------------------------------------------------------------------------
  let serverItems = [];
  await check('with the right key the page shows the computer\'s name and its history', async () => {
    const first = await serverClip();
    assert(first.status === 200 && first.body.ok === true,
      `the test's own sealed "list" failed: ${first.status} ${JSON.stringify(first.body)}`);
    first.body.items.forEach((i) => clearTexts.add(i.text));
    assert(first.body.items.some((i) => !isOnComputer(i.text)),
      'the server holds no text item; seed at least one before running this test');

    await keyInput.fill(TYPED_KEY);
    await connect.click();
    await keyInput.waitFor({ state: 'hidden', timeout: WAIT_MS }).catch(async () => {
      const alert = await page.getByRole('alert').allTextContents();
      throw new Error(`the key form stayed after the right key (typed lower case with spaces); alert: ${JSON.stringify(alert)}`);
    });

    // Compare with what the server holds at that moment, in order, newest first.
    await eventually(async () => {
      const now = await serverClip();
      serverItems = now.body.items || [];
      const expected = serverItems.map((i) => i.text);
      const shown = await listTexts();
      if (shown.length !== expected.length) return `the page lists ${shown.length} items, the server has ${expected.length}`;
      for (let i = 0; i < expected.length; i++) {
        const want = expected[i];
        // Long texts are cut on screen, and an image or file entry may drop its "(bilgisayarda)" tail.
        const same = shown[i] === want || !want.trim()
          || (want.length > SHOWN_CHARS && shown[i].startsWith(want.slice(0, SHOWN_CHARS)))
          || (isOnComputer(want) && shown[i].trim().length > 2 && want.startsWith(shown[i].trim()));
        if (!same) {
          return `item ${i} shows ${shortText(shown[i])}, the server has ${shortText(expected[i])}`;
        }
      }
      const heading = (await page.locator('#pcName').textContent() || '').trim();
      if (heading !== now.body.name) return `the header shows ${JSON.stringify(heading)}, the computer is ${JSON.stringify(now.body.name)}`;
      return null;
    });

    // Image and file entries are shown but cannot be tapped to copy; text entries can.
    const roles = await page.locator('#list > li').evaluateAll((lis) => lis.map((li) => li.getAttribute('role')));
    serverItems.forEach((item, i) => {
      const copyable = roles[i] === 'button';
      assert(copyable === !isOnComputer(item.text),
        `item ${i} ${shortText(item.text)} is ${copyable ? 'offered for copying' : 'not offered for copying'}`);
    });
    const devices = await page.locator('#list > li .from').allTextContents();
    assert(serverItems.every((item, i) => !item.from || devices[i] === item.from),
      `the device names shown ${JSON.stringify(devices.slice(0, 5))} differ from the server's`);
  });

  await check('tapping a text entry copies its full text and says "Kopyalandı"', async () => {
    const index = serverItems.findIndex((i) => !isOnComputer(i.text) && i.text.trim());
    assert(index >= 0, 'no text entry to tap');
    await page.evaluate(() => navigator.clipboard.writeText('-'));
    await page.locator('#list > li').nth(index).tap();
    await page.getByText('Kopyalandı', { exact: true }).waitFor({ state: 'visible', timeout: WAIT_MS })
      .catch(() => { throw new Error('no "Kopyalandı" after tapping a text entry'); });
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert(copied === serverItems[index].text,
      `the clipboard holds ${shortText(copied)}, expected ${shortText(serverItems[index].text)}`);
  });

  await check('the page fits a phone: no sideways scrolling, tap targets at least 44 px', async () => {
    const problems = await page.evaluate(() => {
      const out = [];
      const doc = document.documentElement;
      if (doc.scrollWidth > window.innerWidth) out.push(`page is ${doc.scrollWidth}px wide in a ${window.innerWidth}px window`);
      for (const li of document.querySelectorAll('#list > li')) {
        const r = li.getBoundingClientRect();
        if (r.right > window.innerWidth + 0.5 || r.left < -0.5) out.push(`an item sticks out (${Math.round(r.left)}..${Math.round(r.right)})`);
      }
      for (const b of document.querySelectorAll('button, [role="button"], textarea')) {
        const r = b.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue; // not shown
        if (r.width < 44 || r.height < 44) out.push(`"${(b.getAttribute('aria-label') || b.textContent).trim().slice(0, 20)}" is ${Math.round(r.width)}x${Math.round(r.height)}`);
      }
      return out;
    });
    assert(problems.length === 0, problems.join('; '));
  });

  // 3 ---------------------------------------------------------------------------------------
  const unique = `Telefondan deneme: ğüşıöç İĞÜŞÖÇ 🚀\nikinci satır ${Date.now().toString(36)}${Math.random().toString(36).slice(2, 7)}`;
  await check('a text sent from the composer reaches the computer and shows up first', async () => {
    // With the page's timers stopped, the 3 s refresh cannot bring the text in: only the refresh
    // that follows a successful send can.
    await page.clock.pauseAt(Date.now() + 1000);
    try {
      await sendAndCheck();
    } finally {
      await page.clock.resume();
    }
    if (SCREENSHOT) {
      await page.getByText('Gönderildi', { exact: true }).waitFor({ state: 'hidden', timeout: 5000 }).catch(() => {});
      await sleep(1300); // let the arrival highlight fade
      await page.screenshot({ path: SCREENSHOT });
      console.log(`# screenshot: ${SCREENSHOT}`);
    }
  });

  async function sendAndCheck() {
    clearTexts.add(unique);
    await composer.fill(unique);
    const [post] = await Promise.all([
      page.waitForRequest((r) => isSealedCall(r) && (open(r.postData() || '') || {}).op === 'send', { timeout: WAIT_MS }),
      sendButton.click(),
    ]).catch(() => { throw new Error('"Gönder" made no sealed "send" request to /api/sealed'); });
    const reply = await post.response();
    assert(reply && reply.status() === 200, `the sealed "send" was answered ${reply && reply.status()}`);
    assert(open(await reply.text()) !== null, 'the reply to "send" is not sealed with the key');
    const sent = open(post.postData());
    assert(sent.text === unique, 'the sealed request does not carry the typed text');
    const device = sent.device;
    assert(device === EXPECTED_DEVICE, `the request names the phone ${JSON.stringify(device)}, expected "${EXPECTED_DEVICE}"`);
    assert(/^[0-9a-f]{16}$/.test(sent.id), `the request id ${JSON.stringify(sent.id)} is not 16 lowercase hex`);
    assert(typeof sent.ts === 'number' && Math.abs(sent.ts - Date.now()) < 60_000, `the request's time stamp ${sent.ts} is not now`);

    await eventually(async () => {
      const first = (await listTexts())[0];
      return first === unique ? null : `the newest item on the page is ${shortText(first || '')}, not the sent text`;
    });
    assert(await composer.inputValue() === '', 'the composer was not cleared after sending');

    const now = await serverClip();
    const newest = now.body.items[0] || {};
    assert(newest.text === unique, `the server's newest item is ${shortText(newest.text || '')}, not the sent text`);
    assert(newest.from === device, `the server's newest item is from ${JSON.stringify(newest.from)}, the page sent ${JSON.stringify(device)}`);
  }

  await check('the list picks up new items by itself and shows their text as plain text', async () => {
    const text = `<b>Bilgisayardan</b> gelen <img src="x"> & ${Date.now().toString(36)}`;
    clearTexts.add(text);
    const res = await sealedCall('send', { text, device: 'Test' });
    assert(res.status === 200 && res.body.ok === true, `the test's own sealed "send" answered ${res.status}`);
    await eventually(async () => {
      const first = (await listTexts())[0];
      return first === text ? null : `an item added on the server did not appear within ${WAIT_MS / 1000} s without a tap`;
    });
    const first = page.locator('#list > li').first();
    assert(await first.locator('b, img').count() === 0, 'text from the server was rendered as markup');
    const when = (await first.locator('time').textContent() || '').trim();
    assert(when === 'az önce', `a new item is dated ${JSON.stringify(when)}, expected "az önce"`);
  });

  // The program cannot be switched to these states from here, so a tab of its own gets the replies
  // the program gives in them; the page must show the reply's text and recover once it is gone.
  await check('refresh errors show the server\'s text in a banner and clear once it answers again', async () => {
    const tab = await context.newPage();
    try {
      await tab.goto(`${ORIGIN}/`);
      await tab.locator('#list > li').first().waitFor({ state: 'visible', timeout: WAIT_MS });
      const banner = tab.getByRole('alert').filter({ visible: true });
      const replies = [
        [429, 'Çok fazla yanlış deneme. 10 dakika sonra tekrar dene.'],
        [403, 'Telefon erişimi kapalı. Bilgisayarda Kovela Sync menüsünden “Telefonu bağla…”yı seç.'],
        [0, 'Bilgisayara ulaşılamadı'],
      ];
      for (const [status, message] of replies) {
        await tab.route('**/api/sealed', (route) => (status === 0 ? route.abort('connectionrefused')
          : route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify({ ok: false, error: message }) })));
        await tab.getByRole('button', { name: 'Yenile' }).click();
        await eventually(async () => {
          const shown = (await banner.allTextContents()).join(' ');
          return shown.includes(message) ? null : `after a ${status || 'network failure'} reply the banner shows ${JSON.stringify(shown)}, not ${JSON.stringify(message)}`;
        });
        assert(await tab.locator('#list > li').count() > 0, `the history vanished on a ${status || 'network failure'} reply`);
        assert(await tab.getByLabel('Eşleştirme anahtarı').isHidden(), `a ${status || 'network failure'} reply brought the key form back`);
        await tab.unroute('**/api/sealed');
      }
      await tab.getByRole('button', { name: 'Yenile' }).click();
      await eventually(async () => (await banner.count() === 0 ? null : 'the error banner stayed after the computer answered again'));
    } finally {
      await tab.close();
    }
  });

  // A second tab where the page sees neither navigator.clipboard (as over plain http on the LAN)
  // nor, on demand, a visible document.
  await check('copying works without navigator.clipboard, as on plain http', async () => {
    const tab = await context.newPage();
    await tab.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined, configurable: true });
      window.__copied = null;
      document.addEventListener('copy', () => {
        const a = document.activeElement;
        window.__copied = a && typeof a.value === 'string' ? a.value.slice(a.selectionStart, a.selectionEnd) : String(getSelection());
      }, true);
    });
    try {
      await tab.goto(`${ORIGIN}/`);
      await tab.locator('#list > li').first().waitFor({ state: 'visible', timeout: WAIT_MS });
      assert(await tab.evaluate(() => navigator.clipboard === undefined), 'could not hide navigator.clipboard');
      const firstText = (await tab.locator('#list > li .text').first().textContent()) || '';
      await tab.locator('#list > li[role="button"]').first().tap();
      await tab.getByText('Kopyalandı', { exact: true }).waitFor({ state: 'visible', timeout: WAIT_MS })
        .catch(() => { throw new Error('no "Kopyalandı" when navigator.clipboard is missing'); });
      const copied = await tab.evaluate(() => window.__copied);
      assert(copied === firstText, `the fallback copied ${shortText(String(copied))}, expected ${shortText(firstText)}`);
    } finally {
      await tab.close();
    }
  });

  await check('refreshing pauses while the page is hidden and resumes when it is shown', async () => {
    const tab = await context.newPage();
    await tab.addInitScript(() => {
      window.__hidden = false;
      Object.defineProperty(Document.prototype, 'hidden', { get: () => window.__hidden, configurable: true });
      Object.defineProperty(Document.prototype, 'visibilityState', { get: () => (window.__hidden ? 'hidden' : 'visible'), configurable: true });
    });
    const apiCalls = [];
    tab.on('request', (r) => { if (isSealedCall(r)) apiCalls.push(Date.now()); });
    try {
      await tab.goto(`${ORIGIN}/`);
      await tab.locator('#list > li').first().waitFor({ state: 'visible', timeout: WAIT_MS });
      await sleep(3500);
      assert(apiCalls.length >= 2, `only ${apiCalls.length} request(s) in 3.5 s while visible; it should refresh every 3 s`);
      await tab.evaluate(() => { window.__hidden = true; document.dispatchEvent(new Event('visibilitychange')); });
      await sleep(1000); // a request already under way may still finish
      const hiddenAt = apiCalls.length;
      await sleep(6500);
      assert(apiCalls.length === hiddenAt, `${apiCalls.length - hiddenAt} request(s) while hidden`);
      const shownAt = Date.now();
      await tab.evaluate(() => { window.__hidden = false; document.dispatchEvent(new Event('visibilitychange')); });
      await eventually(async () => (apiCalls.some((t) => t >= shownAt) ? null : 'no refresh after the page was shown again'), 2000);
    } finally {
      await tab.close();
    }
  });

  // A reply counts only when it opens with the key and answers the request it came for; whatever
  // else arrives must not reach the screen. The forged history item never may be shown.
  await check('replies that do not open with the key or answer another request are not shown', async () => {
    const tab = await context.newPage();
    try {
      await tab.goto(`${ORIGIN}/`);
      await tab.locator('#list > li').first().waitFor({ state: 'visible', timeout: WAIT_MS });
      const forged = { ok: true, name: 'Sahte', items: [{ text: 'SAHTE KAYIT', from: 'Sahte', ts: Date.now() }] };
      const stranger = crypto.pbkdf2Sync('ZZZZ-ZZZZ-ZZZZ-ZZZZ', 'morvelta-x7k2', 100000, 32, 'sha256');
      const replies = [
        ['plain JSON', () => JSON.stringify(forged)],
        ['sealed with another key', (req) => seal({ ...forged, re: req.id, now: Date.now() }, stranger)],
        ['sealed with the key for another request', () => seal({ ...forged, re: '0123456789abcdef', now: Date.now() })],
        ['sealed with the key but naming no request', () => seal({ ...forged, now: Date.now() })],
      ];
      for (const [what, make] of replies) {
        await tab.route('**/api/sealed', (route) => route.fulfill({
          status: 200, contentType: 'application/json', body: make(open(route.request().postData() || '') || {}),
        }));
        await tab.getByRole('button', { name: 'Yenile' }).click();
        await eventually(async () => {
          const shown = (await tab.getByRole('alert').filter({ visible: true }).allTextContents()).join(' ');
          return shown.includes('Beklenmeyen yanıt') ? null : `a reply ${what} brought no "Beklenmeyen yanıt" banner (${JSON.stringify(shown)})`;
        });
        const texts = await tab.locator('#list > li .text').allTextContents();
        assert(!texts.includes('SAHTE KAYIT'), `a reply ${what} was shown as history`);
        assert(await tab.locator('#pcName').textContent() !== 'Sahte', `a reply ${what} renamed the computer`);
        await tab.unroute('**/api/sealed');
        // The computer's own reply clears the banner before the next forgery.
        await tab.getByRole('button', { name: 'Yenile' }).click();
        await eventually(async () => (await tab.getByRole('alert').filter({ visible: true }).count() === 0
          ? null : `the banner stayed after the computer answered again (after a reply ${what})`));
      }
    } finally {
      await tab.close();
    }
  });

  // The computer refuses requests more than five minutes off its clock; the page learns the
  // computer's time from the sealed refusal and asks once more.
  await check('a phone whose clock is an hour behind still gets the history', async () => {
    const behind = await browser.newContext(PHONE);
    try {
      await behind.clock.install({ time: Date.now() - 3_600_000 });
      await behind.addInitScript((k) => localStorage.setItem('kovela.key', k), normalKey);
      const tab = await behind.newPage();
      tab.on('pageerror', (e) => pageErrors.push(String(e)));
      const statuses = [];
      tab.on('response', (r) => { if (isSealedCall(r.request())) statuses.push(r.status()); });
      await tab.goto(`${ORIGIN}/`);
      await tab.locator('#list > li').first().waitFor({ state: 'visible', timeout: WAIT_MS })
        .catch(async () => {
          const shown = (await tab.getByRole('alert').filter({ visible: true }).allTextContents()).join(' ');
          throw new Error(`no history with the clock an hour behind (replies ${statuses.join(', ')}; banner ${JSON.stringify(shown)})`);
        });
      assert(statuses[0] === 409 && statuses[1] === 200, `the replies were ${statuses.join(', ')}, expected 409 then 200`);
    } finally {
      await behind.close();
    }
  });

  // 4 ---------------------------------------------------------------------------------------
  await check('the page sends only sealed envelopes: no key in a URL, header, body or the console', async () => {
    assert(requests.length > 0, 'no requests were recorded');
    let sealedCalls = 0;
    for (const r of requests) {
      const what = `${r.method} ${r.url.split('?')[0]}`;
      const url = decodeURIComponent(r.url).toUpperCase();
      const headers = JSON.stringify(r.headers).toUpperCase();
      const body = (r.body || '').toUpperCase();
      for (const form of secretForms) {
        assert(!url.includes(form.toUpperCase()), `the key appears in the URL of ${what}`);
        assert(!headers.includes(form.toUpperCase()), `the key appears in a header of ${what}`);
        assert(!body.includes(form.toUpperCase()), `the key appears in the body of ${what}`);
      }
      assert(!('x-key' in r.headers), `${what} carries an x-key header`);
      assert(r.url.startsWith(`${ORIGIN}/`) || r.url.startsWith('data:'), `the page asked another place: ${r.url}`);
      if (new URL(r.url).pathname.startsWith('/api/')) {
        assert(what === `POST ${ORIGIN}/api/sealed`, `the page called ${what}`);
        const envelope = JSON.parse(r.body || 'null');
        assert(envelope && Object.keys(envelope).sort().join() === 'data,iv,tag', `${what} sent ${shortText(r.body || '')}, not an envelope`);
        const message = open(envelope);
        if (message) {  // (a wrong key's requests do not open, as they should not)
          sealedCalls += 1;
          assert(['list', 'latest', 'send'].includes(message.op), `a sealed request asks for ${JSON.stringify(message.op)}`);
        }
      }
    }
    assert(sealedCalls > 3, `only ${sealedCalls} sealed request(s) with the key were seen`);
    const logged = consoleLines.join('\n').toUpperCase();
    for (const form of secretForms) assert(!logged.includes(form.toUpperCase()), 'the key was written to the console');
  });

  // 5 ---------------------------------------------------------------------------------------
  await check('after a reload the key is remembered, and "Anahtarı unut" asks for it again', async () => {
    await page.reload();
    await page.locator('#list > li').first().waitFor({ state: 'visible', timeout: WAIT_MS })
      .catch(() => { throw new Error('after a reload the history did not appear'); });
    assert(!(await keyInput.isVisible()), 'the key form came back after a reload');

    await page.getByRole('button', { name: 'Diğer' }).click();
    await page.getByRole('button', { name: /Anahtarı unut/ }).click();
    await keyInput.waitFor({ state: 'visible', timeout: WAIT_MS })
      .catch(() => { throw new Error('"Anahtarı unut" did not bring the key form back'); });
    assert(await page.locator('#list > li').count() === 0, 'the history stays on screen after "Anahtarı unut"');
    const stored = (await page.evaluate(() => Object.values(localStorage).join('\n'))).toUpperCase();
    assert(!stored.includes(normalKey), 'the key is still in localStorage after "Anahtarı unut"');

    const before = requests.length;
    await sleep(4000);
    const later = requests.slice(before).filter((r) => new URL(r.url).pathname.startsWith('/api/'));
    assert(later.length === 0, `${later.length} API request(s) after the key was forgotten`);

    await page.reload();
    await keyInput.waitFor({ state: 'visible', timeout: WAIT_MS })
      .catch(() => { throw new Error('after forgetting and reloading, the key form is not shown'); });
  });

  await check('the page ran without script errors', async () => {
    assert(pageErrors.length === 0, pageErrors.join('; '));
  });

  await context.close();
} catch (err) {
  results.push(false);
  console.log(`not ok - test run\n    ${err && err.stack ? err.stack : err}`);
} finally {
  await browser.close();
}

// What someone on the Wi-Fi would have seen: the whole session above, recorded by tcpdump.
if (capture) {
  await check('the recorded traffic holds neither the key nor any history text in clear', async () => {
    try {
      (await serverClip()).body.items.forEach((i) => clearTexts.add(i.text));
    } catch (err) {
      console.log(`# the history could not be read at the end (${err.message}); the texts known so far are searched`);
    }
    await capture.stop();
    const recording = tcpStreams(CAPTURE);
    // The recording must have seen the plain parts of the session, or finding nothing proves nothing.
    const seen = findInCapture(recording, ['GET / HTTP/1.1', 'POST /api/sealed HTTP/1.1', 'Eşleştirme anahtarı', '"iv":"']);
    assert(seen.length === 4, `the recording misses plain parts of the session (found ${seen.map((f) => f.needle).join(', ')})`);
    // A text in clear may be cut at characters that JSON escapes or at non-ASCII ones; its longer
    // plain pieces are searched too.
    const needles = [...secretForms, CIPHER_KEY];
    for (const text of clearTexts) {
      if (Buffer.byteLength(text) >= 6) needles.push(text);
      for (const piece of text.split(/[^\x20-\x7e]|["\\<>&'\/]/)) if (piece.trim().length >= 10) needles.push(piece);
    }
    const found = findInCapture(recording, needles);
    assert(found.length === 0, found.map((f) => `${Buffer.isBuffer(f.needle) ? 'the derived key' : shortText(f.needle)} in ${f.where}`).join('; '));
    assert(clearTexts.size >= 3, `only ${clearTexts.size} history texts to look for`);
    console.log(`# searched ${recording.raw.length} recorded bytes in ${recording.streams.length} streams for ${needles.length} texts`);
  });
}

const passed = results.filter(Boolean).length;
const failed = results.length - passed;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
