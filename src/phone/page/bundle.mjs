// Builds the served phone page: bundles seal.js with the noble libraries (installed by `npm ci`
// from the pinned package-lock.json) into one script, inlines it into the page template in place of
// the marker, and writes the libraries' licence texts beside the bundle (and into it).
//
//   node bundle.mjs --template telefon.html --entry seal.js --modules DIR --out DIR
//
// DIR of --modules holds the node_modules that `npm ci` made; --out receives telefon.html,
// seal.bundle.js and one LICENSE.<package> per bundled package. Files are written under a
// temporary name and renamed, so a failed run leaves no half-written page. Exits non-zero on any
// problem (missing marker, missing licence, a bundle that would end its <script> element early).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const MARKER = '/*@SEAL_BUNDLE@*/';
const BUNDLED = ['@noble/hashes', '@noble/ciphers'];

function args() {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || argv[i + 1] === undefined) throw new Error(`bad argument ${argv[i]}`);
    out[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ['template', 'entry', 'modules', 'out']) {
    if (!out[name]) throw new Error(`--${name} is missing`);
  }
  return out;
}

function writeAtomically(file, text) {
  const temporary = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

async function main() {
  const opt = args();
  const nodeModules = path.join(path.resolve(opt.modules), 'node_modules');
  const require = createRequire(path.join(nodeModules, 'bundle-anchor.js'));
  const esbuild = require('esbuild');

  const licences = BUNDLED.map((name) => {
    const dir = path.join(nodeModules, name);
    const info = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
    const text = fs.readFileSync(path.join(dir, 'LICENSE'), 'utf8').trim();
    if (!text) throw new Error(`${name} has an empty LICENSE`);
    return { name, version: info.version, licence: info.license, text };
  });

  const result = await esbuild.build({
    entryPoints: [path.resolve(opt.entry)],
    bundle: true,
    format: 'iife',
    globalName: 'KovelaSeal',
    platform: 'browser',
    // Phone browsers of 2021 on (older iOS browsers mishandle some destructuring); esbuild
    // refuses to build when the libraries use syntax it cannot lower for these.
    target: ['es2020', 'chrome80', 'firefox78', 'safari14.1', 'ios14.5'],
    nodePaths: [nodeModules],
    legalComments: 'inline',
    charset: 'utf8',
    write: false,
    logLevel: 'error',
  });
  let code = result.outputFiles[0].text;
  const header = licences.map((l) => `${l.name} ${l.version} (${l.licence}):\n\n${l.text}`).join('\n\n');
  code = `/*! This script bundles third-party code under its own licence:\n\n${header.replace(/\*\//g, '* /')}\n*/\n${code}`;
  if (/<\/script/i.test(code) || /<!--/.test(code)) throw new Error('the bundle holds text that would end its <script> element');

  const template = fs.readFileSync(opt.template, 'utf8');
  const at = template.indexOf(MARKER);
  if (at < 0 || template.indexOf(MARKER, at + 1) >= 0) throw new Error(`the template must hold ${MARKER} exactly once`);
  const page = template.slice(0, at) + code + template.slice(at + MARKER.length);

  fs.mkdirSync(opt.out, { recursive: true });
  for (const l of licences) writeAtomically(path.join(opt.out, `LICENSE.${l.name.replace(/^@/, '').replace('/', '-')}`), `${l.text}\n`);
  writeAtomically(path.join(opt.out, 'seal.bundle.js'), code);
  writeAtomically(path.join(opt.out, 'telefon.html'), page);
}

main().catch((err) => {
  console.error(`bundle.mjs: ${err && err.message ? err.message : err}`);
  process.exit(1);
});
