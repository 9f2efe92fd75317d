'use strict';
// Writes the table of vendor and product names of the USB ID database (usb.ids, as Debian's
// usb.ids package installs it) as C++ for usb_id_names.cpp: the vendors and the products, each
// sorted by ID, with only what a name needs. Without a database file the tables are empty.
//   node usb_ids_table.js USB_IDS_FILE|"" OUTPUT_FILE
const fs = require('fs');

const [source, output] = process.argv.slice(2);

// A C++ string literal of the UTF-8 bytes of `text`, in plain ASCII.
function literal(text) {
  let out = '"';
  for (const byte of Buffer.from(text, 'utf8')) {
    const c = String.fromCharCode(byte);
    if (c === '"' || c === '\\' || c === '?') out += '\\' + c;
    else if (byte >= 0x20 && byte < 0x7f) out += c;
    else out += '\\' + byte.toString(8).padStart(3, '0');
  }
  return out + '"';
}

const vendors = [];
const products = [];
let version = 'none';
if (source) {
  let vendor = null;
  for (const line of fs.readFileSync(source, 'utf8').split('\n')) {
    const versionLine = /^# Version: (\S+)/.exec(line);
    if (versionLine) version = versionLine[1];
    // Vendors and their products come first; the classes and other lists after them do not
    // start with four hexadecimal digits.
    const vendorLine = /^([0-9a-f]{4}) {2}(.+)$/.exec(line);
    if (vendorLine) {
      vendor = parseInt(vendorLine[1], 16);
      vendors.push([vendor, vendorLine[2].trim()]);
      continue;
    }
    const productLine = /^\t([0-9a-f]{4}) {2}(.+)$/.exec(line);
    if (productLine && vendor !== null) {
      products.push([vendor * 0x10000 + parseInt(productLine[1], 16), productLine[2].trim()]);
      continue;
    }
    if (/^[^#\t\s]/.test(line)) vendor = null;  // another list begins
  }
}
vendors.sort((a, b) => a[0] - b[0]);
products.sort((a, b) => a[0] - b[0]);

const rows = (entries, digits) => entries.length === 0
  ? '    {0, ""},  // none: the count says so\n'
  : entries.map(([id, name]) => `    {0x${id.toString(16).padStart(digits, '0')}, ${literal(name)}},\n`)
    .join('');
const text = `// Generated at build time by usb_ids_table.js from the USB ID database (usb.ids, version
// ${version}), which is distributed under the 3-clause BSD licence (see LICENSE.usb-ids).
constexpr size_t kUsbVendorCount = ${vendors.length};
const UsbVendorName kUsbVendorNames[] = {
${rows(vendors, 4)}};
constexpr size_t kUsbProductCount = ${products.length};
const UsbProductName kUsbProductNames[] = {
${rows(products, 8)}};
`;
// Written only when it changes, so that an unchanged database rebuilds nothing.
if (!fs.existsSync(output) || fs.readFileSync(output, 'utf8') !== text) fs.writeFileSync(output, text);
