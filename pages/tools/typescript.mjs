// Loads a TypeScript module of the pages in Node: esbuild (which vite brings) bundles it with what
// it imports into one script in memory, without checking its types (tsc does that).
import { build } from "esbuild";

export async function importTypeScript(file) {
    const result = await build({
        entryPoints: [file], bundle: true, write: false, format: "esm", platform: "neutral", target: "es2020",
        sourcemap: "inline", logLevel: "silent",
    });
    return import(`data:text/javascript;base64,${Buffer.from(result.outputFiles[0].contents).toString("base64")}`);
}
