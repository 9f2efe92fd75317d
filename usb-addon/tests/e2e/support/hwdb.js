'use strict';
// Writes a hardware database file in the binary form libudev reads (hwdb.bin), for tests of the
// names that come from it: a trie of the match patterns, one byte per node, each pattern's
// properties on the node where it ends.
const fs = require('node:fs');

const SIGNATURE = 'KSLPHHRH';
const HEADER_SIZE = 80;  // signature, then nine 64-bit fields
const NODE_SIZE = 24;    // prefix offset, child count (1 byte, padded to 8), value count
const CHILD_SIZE = 16;   // character (1 byte, padded to 8), node offset
const VALUE_SIZE = 16;   // key offset, value offset

const nodeBytes = (node) =>
    NODE_SIZE + node.children.size * CHILD_SIZE + node.values.length * VALUE_SIZE;

// entries: {pattern: {KEY: value, ...}}, patterns as udev's .hwdb files write them
// ("usb:v1D6Bp0002*").
function writeHwdb(file, entries) {
  const root = {children: new Map(), values: []};
  for (const [pattern, properties] of Object.entries(entries)) {
    let node = root;
    for (const byte of Buffer.from(pattern, 'latin1')) {
      if (!node.children.has(byte)) node.children.set(byte, {children: new Map(), values: []});
      node = node.children.get(byte);
    }
    // libudev takes only keys that start with a blank (others are reserved).
    for (const [key, value] of Object.entries(properties)) node.values.push([` ${key}`, value]);
  }

  // Nodes right after the header, depth first; the strings after the nodes.
  const nodes = [];
  const place = (node) => {
    node.children = new Map([...node.children].sort(([a], [b]) => a - b));
    nodes.push(node);
    for (const child of node.children.values()) place(child);
  };
  place(root);
  let offset = HEADER_SIZE;
  for (const node of nodes) {
    node.offset = offset;
    offset += nodeBytes(node);
  }
  const nodesEnd = offset;
  const strings = new Map();
  const stringParts = [];
  const stringAt = (text) => {
    if (!strings.has(text)) {
      strings.set(text, offset);
      const bytes = Buffer.from(`${text}\0`, 'utf8');
      stringParts.push(bytes);
      offset += bytes.length;
    }
    return strings.get(text);
  };
  // Every node has a prefix, the empty one: the matching code reads it also where it is unused.
  const empty = stringAt('');

  const file64 = (buffer, at, value) => buffer.writeBigUInt64LE(BigInt(value), at);
  const nodeBuffers = nodes.map((node) => {
    const buffer = Buffer.alloc(nodeBytes(node));
    file64(buffer, 0, empty);
    buffer.writeUInt8(node.children.size, 8);
    file64(buffer, 16, node.values.length);
    let at = NODE_SIZE;
    for (const [byte, child] of node.children) {
      buffer.writeUInt8(byte, at);
      file64(buffer, at + 8, child.offset);
      at += CHILD_SIZE;
    }
    for (const [key, value] of node.values) {
      file64(buffer, at, stringAt(key));
      file64(buffer, at + 8, stringAt(value));
      at += VALUE_SIZE;
    }
    return buffer;
  });

  const header = Buffer.alloc(HEADER_SIZE);
  header.write(SIGNATURE, 0, 'latin1');
  const fields = [
    1,       // version of the writing tool
    offset,  // file size
    HEADER_SIZE, NODE_SIZE, CHILD_SIZE, VALUE_SIZE,
    root.offset,             // root node
    nodesEnd - HEADER_SIZE,  // nodes
    offset - nodesEnd,       // strings
  ];
  fields.forEach((value, i) => file64(header, 8 + 8 * i, value));
  fs.writeFileSync(file, Buffer.concat([header, ...nodeBuffers, ...stringParts]));
}

module.exports = {writeHwdb};
