// Runs the preset browser page's own search (src/presets/catalogue.ts) over installed catalogues
// and prints the best results, one a line: the preset's name, a tab, its category's name.
//
//   node pages/tools/preset-search.mjs --catalogue FILE [--catalogue FILE ...] [--top N] QUERY...
//
// One catalogue is read as the program reads a package's presetCatalogue.json; several are merged
// first as the web service serves them together. The query's words may be given apart.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { importTypeScript } from "./typescript.mjs";

const usage = "usage: preset-search.mjs --catalogue FILE [--catalogue FILE ...] [--top N] QUERY...";

function fail(message, status) {
    process.stderr.write(`${message}\n`);
    process.exit(status);
}

let options;
try {
    options = parseArgs({ options: { catalogue: { type: "string", multiple: true }, top: { type: "string", default: "10" } }, allowPositionals: true });
} catch (error) {
    fail(`${error.message}\n${usage}`, 2);
}
const files = options.values.catalogue ?? [];
const top = Number(options.values.top);
if (files.length === 0 || !Number.isInteger(top) || top < 1)
    fail(usage, 2);

const catalogues = files.map((file) => {
    try {
        return JSON.parse(readFileSync(file, "utf8"));
    } catch (error) {
        return fail(`${file}: ${error.message}`, 1);
    }
});

const here = path.dirname(fileURLToPath(import.meta.url));
const { readInstalledCatalogues, topResults } = await importTypeScript(path.join(here, "installedCatalogue.ts"));
let installed;
try {
    installed = readInstalledCatalogues(catalogues);
} catch (error) {
    fail(`${files.join(", ")}: ${error.message}`, 1);
}
if (installed === null)
    fail(`${files.join(", ")}: no catalogue the program reads (version 2 or later, with categories)`, 1);

for (const { preset, category } of topResults(installed, options.positionals.join(" "), top))
    process.stdout.write(`${preset.name}\t${category.name}\n`);
