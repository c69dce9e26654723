// Runs the Khronos glTF validator over each file named on the command line
// (.glb, or .gltf with its files beside it) and prints one summary line per
// file, then every error and warning. Exit status 1 when any file has an
// error, 2 when the validator is not installed (make test installs it into
// the build tree; QOR_NPM_DIR names that folder).
'use strict';
const fs = require('fs');
const path = require('path');

const npmDir = process.env.QOR_NPM_DIR || path.join(process.cwd(), 'npm');
let validator;
try {
    validator = require(path.join(npmDir, 'node_modules', 'gltf-validator'));
} catch (e) {
    console.error(`gltf-validate: the validator is not installed in ${npmDir} (make test installs it)`);
    process.exit(2);
}

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) =>
            fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
    });
    const i = report.issues;
    console.log(`${file}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ${i.numHints} hints`);
    for (const m of i.messages)
        if (m.severity <= 1)
            console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ${m.message}`);
    return i.numErrors;
}

(async () => {
    let errors = 0;
    for (const file of process.argv.slice(2)) {
        try {
            errors += await validate(file);
        } catch (e) {
            console.log(`${file}: cannot be validated: ${e}`);
            errors += 1;
        }
    }
    process.exit(errors ? 1 : 0);
})();
