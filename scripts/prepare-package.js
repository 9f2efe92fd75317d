'use strict';
// Run by `npm pack` in a package folder (prepack): puts the shared install step into the package.

const fs = require('fs');
const path = require('path');

fs.copyFileSync(path.join(__dirname, 'package-install.js'), path.join(process.cwd(), 'install.js'));
