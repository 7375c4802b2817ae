#!/usr/bin/env node
// The plainest client of the translation protocol, as a script would write it: one event loop, a
// TLS WebSocket, JSON and base64 both ways. It reads the microphone's PCM (s16le) on standard
// input, sends it in appends of CHUNK bytes and writes every translated audio delta to standard
// output, so that `parec | node-client.js ... | pacat` moves the same audio as the program does.
//
//   node-client.js HOST PORT CA_FILE [CHUNK]
//
// Written against Node's own modules only (no WebSocket package), as small as the protocol allows.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const tls = require('tls');

const [host, port, caFile, chunkText] = process.argv.slice(2);
if (!host || !port || !caFile) {
  process.stderr.write('usage: node-client.js HOST PORT CA_FILE [CHUNK]\n');
  process.exit(2);
}
const chunk = Number(chunkText || 2048);
const path = '/v1/realtime/translations?model=gpt-realtime-translate';

// One client frame: FIN, the opcode, the masked payload.
function frame(opcode, payload) {
  const mask = crypto.randomBytes(4);
  const length = payload.length;
  const header = length < 126 ? Buffer.alloc(2) : length < 65536 ? Buffer.alloc(4) : Buffer.alloc(10);
  header[0] = 0x80 | opcode;
  if (length < 126) {
    header[1] = 0x80 | length;
  } else if (length < 65536) {
    header[1] = 0x80 | 126;
    header.writeUInt16BE(length, 2);
  } else {
    header[1] = 0x80 | 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  const masked = Buffer.allocUnsafe(length);
  for (let i = 0; i < length; ++i) masked[i] = payload[i] ^ mask[i & 3];
  return Buffer.concat([header, mask, masked]);
}

const socket = tls.connect({ host, port: Number(port), ca: fs.readFileSync(caFile), servername: 'localhost' });
const send = (object) => socket.write(frame(0x1, Buffer.from(JSON.stringify(object))));

let open = false;
let input = Buffer.alloc(0);
let received = Buffer.alloc(0);
let message = [];

socket.on('secureConnect', () => {
  const key = crypto.randomBytes(16).toString('base64');
  socket.write(`GET ${path} HTTP/1.1\r\nHost: ${host}:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
    `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer test\r\n\r\n`);
});

function readFrames() {
  for (;;) {
    if (received.length < 2) return;
    const opcode = received[0] & 0x0f;
    const final = (received[0] & 0x80) !== 0;
    let length = received[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (received.length < 4) return;
      length = received.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (received.length < 10) return;
      length = Number(received.readBigUInt64BE(2));
      offset = 10;
    }
    if (received.length < offset + length) return;
    const payload = received.subarray(offset, offset + length);
    received = received.subarray(offset + length);
    if (opcode === 0x9) {
      socket.write(frame(0xa, payload));
    } else if (opcode === 0x8) {
      socket.end();
      return;
    } else if (opcode === 0x1 || opcode === 0x0) {
      message.push(Buffer.from(payload));
      if (final) {
        const event = JSON.parse(Buffer.concat(message).toString());
        message = [];
        if (event.type === 'session.output_audio.delta') process.stdout.write(Buffer.from(event.delta, 'base64'));
      }
    }
  }
}

socket.on('data', (data) => {
  received = Buffer.concat([received, data]);
  if (!open) {
    const end = received.indexOf('\r\n\r\n');
    if (end < 0) return;
    if (!received.subarray(0, 12).toString().includes(' 101')) {
      process.stderr.write('node-client: the service refused the upgrade\n');
      process.exit(1);
    }
    received = received.subarray(end + 4);
    open = true;
    send({ type: 'session.update', session: { audio: { output: { language: 'en' } } } });
  }
  readFrames();
});

process.stdin.on('data', (data) => {
  input = Buffer.concat([input, data]);
  while (open && input.length >= chunk) {
    send({ type: 'session.input_audio_buffer.append', audio: input.subarray(0, chunk).toString('base64') });
    input = input.subarray(chunk);
  }
});
process.stdin.on('end', () => socket.end());
socket.on('error', (error) => {
  process.stderr.write(`node-client: ${error.message}\n`);
  process.exit(1);
});
socket.on('end', () => process.exit(0));
