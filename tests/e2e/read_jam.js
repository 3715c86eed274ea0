#!/usr/bin/env node
// An independent reader of JAM message bases for the end-to-end tests: reads
// the base written by korva with the npm package fidonet-jam (not our code)
// and prints what it finds as JSON.
//
//   node tests/e2e/read_jam.js /path/to/MSGS/GENERAL      (no extension)
//
// Output:
//   {"count": 2, "baseMsgNum": 1, "activeMsgs": 2, "modCounter": 2,
//    "messages": [{"number": 1, "from": "...", "to": "...", "subject": "...",
//                  "text": "...", ...}, ...]}
// Texts are exact: lines end with "\r" as stored. Characters are decoded as
// code page 437. Exit code 1 (and a message on stderr) when the base cannot
// be read.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const iconv = require('iconv-lite');
const JAM = require('fidonet-jam');

const kEncoding = 'cp437';

function fail(message) {
  process.stderr.write(`read_jam: ${message}\n`);
  process.exit(1);
}

function main() {
  const base = process.argv[2];
  if (!base) fail('usage: read_jam.js BASE_PATH (without extension)');
  const dir = path.dirname(path.resolve(base));
  const name = path.basename(base);
  let entries;
  try {
    entries = fs.readdirSync(dir);
  } catch (err) {
    fail(`cannot list ${dir}: ${err.message}`);
  }

  // fidonet-jam opens BASE.jhr, .jdt, .jdx and .jlr in lower case; the base
  // has DOS (upper-case) names, so link them under lower-case names.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'read-jam-'));
  process.on('exit', () => fs.rmSync(work, {recursive: true, force: true}));
  for (const ext of ['jhr', 'jdt', 'jdx', 'jlr']) {
    const wanted = `${name}.${ext}`.toLowerCase();
    const found = entries.find(entry => entry.toLowerCase() === wanted);
    if (!found) fail(`no ${name}.${ext.toUpperCase()} in ${dir}`);
    fs.symlinkSync(path.join(dir, found), path.join(work, `base.${ext}`));
  }

  const echo = JAM(path.join(work, 'base'));
  echo.readAllHeaders((err, headers) => {
    if (err) fail(`reading the headers: ${err.message}`);
    echo.readJDT(err2 => {
      if (err2) fail(`reading the texts: ${err2.message}`);
      const fixed = echo.fixedHeader;
      const decodeOptions = {defaultEncoding: kEncoding, useDefaultIfUnknown: true};
      const messages = headers.map((header, i) => {
        const decoded = echo.decodeHeader(header, decodeOptions);
        const text = iconv.decode(
            echo.JDT.slice(header.Offset, header.Offset + header.TxtLen), kEncoding);
        const to = decoded.to === undefined ? '' : decoded.to;
        return {
          number: header.MessageNumber,
          from: decoded.from === undefined ? '' : decoded.from,
          to: to,
          subject: decoded.subj === undefined ? '' : decoded.subj,
          text: text,
          dateWritten: header.DateWritten,
          attribute: header.Attribute,
          origAddr: decoded.origAddr === undefined ? null : decoded.origAddr,
          toAddr: decoded.toAddr === undefined ? null : decoded.toAddr,
          kludges: decoded.kludges,
          subfields: header.Subfields.map(subfield => subfield.LoID),
          signature: header.Signature.toString('latin1'),
          txtLen: header.TxtLen,
          // The index's receiver CRC, as the package computes it.
          toCrcMatches: echo.indexStructure[i].ToCRC ===
              echo.crc32(iconv.encode(to, kEncoding).toString('latin1'), {encoding: 'latin1'}),
        };
      });
      process.stdout.write(JSON.stringify({
        count: messages.length,
        signature: fixed.Signature.toString('latin1'),
        baseMsgNum: fixed.basemsgnum,
        activeMsgs: fixed.activemsgs,
        modCounter: fixed.modcounter,
        dateCreated: fixed.datecreated,
        messages: messages,
      }) + '\n');
    });
  });
}

main();
