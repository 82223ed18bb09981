import { gzipSync } from "node:zlib";
import { defineConfig, type Plugin } from "vite";

// The program serves only a fixed set of file types, so the build keeps to them: one
// script, one stylesheet, small images inline and no fonts of its own.
const maximumGzippedScript = 150 * 1024;

function scriptSizeLimit(): Plugin {
    return {
        name: "vardel-script-size-limit",
        generateBundle(_options, bundle) {
            for (const file of Object.values(bundle)) {
                if (file.type !== "chunk" || file.fileName !== "assets/app.js")
                    continue;
                const size = gzipSync(file.code).length;
                if (size > maximumGzippedScript)
                    this.error(`assets/app.js is ${size} bytes gzipped, over the limit of ${maximumGzippedScript}`);
            }
        },
    };
}

export default defineConfig({
    base: "./",
    esbuild: { jsx: "automatic", jsxImportSource: "preact" },
    plugins: [scriptSizeLimit()],
    build: {
        outDir: "dist",
        emptyOutDir: true,
        target: "es2020",
        assetsInlineLimit: 4096,
        modulePreload: false,
        cssCodeSplit: false,
        rollupOptions: {
            output: {
                entryFileNames: "assets/app.js",
                chunkFileNames: "assets/app-[name].js",
                assetFileNames: (asset) => (asset.names?.some((name) => name.endsWith(".css")) ? "assets/app.css" : "assets/[name][extname]"),
                inlineDynamicImports: true,
            },
        },
    },
});
