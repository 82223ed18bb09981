// The search tool (pages/tools/preset-search.mjs) over the built factory catalogue, for the queries
// of tests/ml/fixtures/designer_queries.tsv: prints each query's first three results and whether the
// expected category is among them, and the share of queries where it is.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../..");
const tool = path.join(repo, "pages/tools/preset-search.mjs");
const catalogue = process.env.VARDEL_FACTORY_CATALOGUE;
const skip = catalogue ? false : "no factory catalogue (VARDEL_FACTORY_CATALOGUE)";

// The share of queries whose expected category is among the first three.
const leastShare = 0.9;

async function search(query, top) {
    const { stdout } = await promisify(execFile)(process.execPath, [tool, "--catalogue", catalogue, "--top", String(top), query]);
    return stdout.split("\n").filter((line) => line !== "").map((line) => {
        const [name, category] = line.split("\t");
        return { name, category };
    });
}

test("the designer queries: the first three of each, and the share that holds the expected category", { skip }, async () => {
    const table = readFileSync(path.join(repo, "tests/ml/fixtures/designer_queries.tsv"), "utf8").split("\n")
        .filter((line) => line.trim() !== "" && !line.startsWith("#")).map((line) => line.split("\t"));
    // A few tool runs at a time, each a Node start and a bundling.
    const answers = [];
    for (let at = 0; at < table.length; at += 4)
        answers.push(...await Promise.all(table.slice(at, at + 4).map(([query]) => search(query, 3))));
    let found = 0;
    table.forEach(([query, expected], i) => {
        const results = answers[i];
        const hit = results.some((r) => r.category === expected);
        found += hit ? 1 : 0;
        console.log(`${hit ? "yes" : "no "}  ${query} (${expected}): ${results.map((r) => `${r.name} [${r.category}]`).join(", ") || "nothing"}`);
    });
    const share = found / table.length;
    console.log(`${found} of ${table.length} queries (${(share * 100).toFixed(0)} %) have their category among the first three`);
    assert.ok(table.length > 0);
    assert.ok(share >= leastShare, `share ${share.toFixed(2)} below ${leastShare}`);
});

test("footsteps lists the Footsteps presets first; rain its whole words before the inside of one", { skip }, async () => {
    const installed = JSON.parse(readFileSync(catalogue, "utf8"));
    const [footstepsId] = installed.categories.map((c) => Object.entries(c)[0]).find(([, fields]) => fields.name === "Footsteps") ?? [];
    const inFootsteps = (installed.presets[footstepsId] ?? []).map((p) => p.name);
    assert.ok(inFootsteps.length > 0);
    const first = (await search("footsteps", 1000)).slice(0, inFootsteps.length);
    assert.deepEqual(first.map((r) => r.category), inFootsteps.map(() => "Footsteps"));
    assert.deepEqual(first.map((r) => r.name).sort(), [...inFootsteps].sort());

    const rain = (await search("rain", 1000)).map((r) => r.name);
    const at = (name) => {
        assert.ok(rain.includes(name), `"rain" finds ${name}`);
        return rain.indexOf(name);
    };
    assert.ok(at("Heavy Downpour") < at("Ricochet Grains"));
    assert.ok(at("Rain on a Tin Roof") < at("Ricochet Grains"));
});
