// Records the traffic of a test with tcpdump and searches it the way an eavesdropper on the Wi-Fi
// would: in the raw capture file and in every TCP stream put back together in sequence order, so a
// text split over two segments is still found.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

// Starts tcpdump on the interface for TCP traffic to or from the port, writing to the file.
// Resolves once it is listening; stop() ends it and resolves when the file is complete.
export function startCapture({ iface, port, file, tcpdump = 'tcpdump' }) {
  return new Promise((resolve, reject) => {
    // -Z root: keep writing into the test's private folder after tcpdump would drop privileges.
    const child = spawn(tcpdump, ['-i', iface, '-n', '-U', '-s', '0', '-Z', 'root', '-w', file, 'tcp', 'port', String(port)],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    let listening = false;
    const exited = new Promise((done) => child.on('exit', done));
    child.on('error', reject);
    child.stderr.on('data', (chunk) => {
      said += chunk;
      if (!listening && /listening on/.test(said)) {
        listening = true;
        resolve({
          async stop() {
            child.kill('SIGINT');
            await exited;
          },
        });
      }
    });
    exited.then((code) => { if (!listening) reject(new Error(`tcpdump ended (${code}) before listening: ${said.trim()}`)); });
  });
}

// The TCP payload of every direction of every connection in a pcap file, each put together in
// sequence order (retransmitted bytes once).
export function tcpStreams(file) {
  const data = fs.readFileSync(file);
  if (data.length < 24) throw new Error(`${file} is not a capture`);
  const magic = data.readUInt32LE(0);
  const little = magic === 0xa1b2c3d4 || magic === 0xa1b23c4d;
  if (!little && data.readUInt32BE(0) !== 0xa1b2c3d4 && data.readUInt32BE(0) !== 0xa1b23c4d) {
    throw new Error(`${file} is not a pcap file`);
  }
  const u32 = (at) => (little ? data.readUInt32LE(at) : data.readUInt32BE(at));
  const linkType = u32(20) & 0x0fffffff;
  const linkHeader = { 0: 4, 1: 14, 101: 0, 113: 16, 276: 20 }[linkType];
  if (linkHeader === undefined) throw new Error(`link type ${linkType} is not handled`);

  const segments = new Map();  // "src:port>dst:port" -> [{seq, bytes}]
  for (let at = 24; at + 16 <= data.length;) {
    const captured = u32(at + 8);
    const packet = data.subarray(at + 16, at + 16 + captured);
    at += 16 + captured;
    let ip = linkHeader;
    if (packet.length < ip + 20) continue;
    let proto; let src; let dst; let tcp;
    const version = packet[ip] >> 4;
    if (version === 4) {
      proto = packet[ip + 9];
      src = packet.subarray(ip + 12, ip + 16).join('.');
      dst = packet.subarray(ip + 16, ip + 20).join('.');
      const total = packet.readUInt16BE(ip + 2);
      tcp = { start: ip + (packet[ip] & 0x0f) * 4, end: Math.min(packet.length, ip + total) };
    } else if (version === 6) {
      proto = packet[ip + 6];
      src = packet.subarray(ip + 8, ip + 24).toString('hex');
      dst = packet.subarray(ip + 24, ip + 40).toString('hex');
      tcp = { start: ip + 40, end: Math.min(packet.length, ip + 40 + packet.readUInt16BE(ip + 4)) };
    } else {
      continue;
    }
    if (proto !== 6 || tcp.end < tcp.start + 20) continue;
    const sport = packet.readUInt16BE(tcp.start);
    const dport = packet.readUInt16BE(tcp.start + 2);
    const seq = packet.readUInt32BE(tcp.start + 4);
    const payload = packet.subarray(tcp.start + (packet[tcp.start + 12] >> 4) * 4, tcp.end);
    if (payload.length === 0) continue;
    const name = `${src}:${sport}>${dst}:${dport}`;
    if (!segments.has(name)) segments.set(name, []);
    segments.get(name).push({ seq, bytes: payload });
  }

  const streams = [];
  for (const list of segments.values()) {
    const base = list[0].seq;
    const offset = (seq) => (seq - base + 2 ** 32) % 2 ** 32;
    list.sort((a, b) => offset(a.seq) - offset(b.seq));
    const parts = [];
    let next = 0;
    for (const { seq, bytes } of list) {
      const from = offset(seq);
      if (from + bytes.length <= next) continue;  // already have these bytes
      parts.push(bytes.subarray(Math.max(0, next - from)));
      next = from + bytes.length;
    }
    streams.push(Buffer.concat(parts));
  }
  return { raw: data, streams };
}

// The needles (strings, searched as UTF-8, or Buffers) found in the capture, with where.
export function findInCapture(capture, needles) {
  const found = [];
  for (const needle of needles) {
    const bytes = Buffer.isBuffer(needle) ? needle : Buffer.from(needle, 'utf8');
    if (bytes.length === 0) continue;
    if (capture.raw.includes(bytes)) found.push({ needle, where: 'the capture file' });
    else if (capture.streams.some((s) => s.includes(bytes))) found.push({ needle, where: 'a TCP stream' });
  }
  return found;
}
