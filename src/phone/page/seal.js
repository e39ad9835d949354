// The phone page's side of the pairing-key cipher: the same key derivation and sealed envelope the
// computers use, so that the key itself never leaves the phone. The cryptography is the audited
// noble libraries (bundled into the page at build time, their licences kept with the bundle); this
// file only puts their pieces into the envelope's shape.
//
//   key:      PBKDF2-HMAC-SHA256(normalised key, "morvelta-x7k2", 100,000 rounds) -> 32 bytes
//   envelope: JSON {"iv","tag","data"}, standard Base64 of the 12-byte nonce, the 16-byte tag and the
//             AES-256-GCM ciphertext of the message's UTF-8 JSON; no associated data.
//
// Plain-http pages have no WebCrypto (crypto.subtle), but crypto.getRandomValues is there.
import { gcm } from '@noble/ciphers/aes.js';
import { pbkdf2Async } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';

const SALT = 'morvelta-x7k2';
const ROUNDS = 100000;
const NONCE_BYTES = 12;
const TAG_BYTES = 16;

function randomBytes(n) {
  const bytes = new Uint8Array(n);
  crypto.getRandomValues(bytes);
  return bytes;
}

function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// Strict standard Base64 (padding, no whitespace), as the computer writes it; null otherwise.
function fromBase64(text) {
  if (typeof text !== 'string' || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The 32-byte AES key for an already normalised pairing key. Yields to the page every few
// milliseconds, so typing and the spinner stay alive during the 100,000 rounds.
export function deriveKey(normalisedKey) {
  return pbkdf2Async(sha256, new TextEncoder().encode(normalisedKey), new TextEncoder().encode(SALT),
    { c: ROUNDS, dkLen: 32, asyncTick: 10 });
}

// The envelope text of a message object.
export function seal(key, message) {
  const nonce = randomBytes(NONCE_BYTES);
  const sealed = gcm(key, nonce).encrypt(new TextEncoder().encode(JSON.stringify(message)));
  const cut = sealed.length - TAG_BYTES;  // noble appends the tag to the ciphertext
  return JSON.stringify({ iv: toBase64(nonce), tag: toBase64(sealed.subarray(cut)), data: toBase64(sealed.subarray(0, cut)) });
}

// The message object inside an envelope (text or already parsed), or null when it is not an
// envelope, was sealed with another key, was altered, or does not hold a JSON object.
export function open(key, envelope) {
  try {
    const outer = typeof envelope === 'string' ? JSON.parse(envelope) : envelope;
    if (!outer || typeof outer !== 'object') return null;
    const nonce = fromBase64(outer.iv);
    const tag = fromBase64(outer.tag);
    const data = fromBase64(outer.data);
    if (!nonce || !tag || !data || nonce.length !== NONCE_BYTES || tag.length !== TAG_BYTES) return null;
    const joined = new Uint8Array(data.length + TAG_BYTES);
    joined.set(data);
    joined.set(tag, data.length);
    const message = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(gcm(key, nonce).decrypt(joined)));
    return message && typeof message === 'object' && !Array.isArray(message) ? message : null;
  } catch (e) {
    return null;  // wrong key, tampering, or not JSON
  }
}

// A fresh request id: 16 lowercase hexadecimal characters, like the computers' message ids.
export function requestId() {
  return Array.from(randomBytes(8), (b) => b.toString(16).padStart(2, '0')).join('');
}
