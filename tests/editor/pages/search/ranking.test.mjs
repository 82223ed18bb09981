// The preset browser page's own search (pages/src/presets/catalogue.ts) over a small catalogue:
// its ranking, its words and synonyms, and the reading of installed catalogues by the search tool.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { importTypeScript } from "../../../../pages/tools/typescript.mjs";

const pages = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../../pages");
const { searchCatalogue, queryWords } = await importTypeScript(path.join(pages, "src/presets/catalogue.ts"));
const { readInstalledCatalogue, readInstalledCatalogues } = await importTypeScript(path.join(pages, "tools/installedCatalogue.ts"));

function category(id, name, presets) {
    return {
        id, name, description: "", thumbnailUrl: "", isAvailable: true, hasNewPresets: false,
        presets: presets.map(([presetName, fields = {}]) => ({
            name: presetName, label: fields.label ?? presetName, category: id, subcategory: fields.subcategory ?? "",
            package: fields.package ?? "Factory", thumbnailUrl: "", engine: "Sampler", description: "", isNew: false,
            hasMorphane: false, inactive: false,
        })),
    };
}

const catalogue = [
    category("weather", "Weather", [
        ["Brainwave Pad", { subcategory: "Pads" }],
        ["Rain Shelter", { subcategory: "Shelters" }],
        ["Heavy Downpour", { subcategory: "Heavy Rain" }],
        ["Rainfall Loop", { subcategory: "Loops" }],
        ["Rain's Edge", { subcategory: "Edges" }],
        ["Gale", { label: "Coastal Breeze", subcategory: "Wind" }],
        ["Thunder Vault", { label: "Vault", subcategory: "Storm", package: "Storm Pack" }],
    ]),
    category("footsteps", "Footsteps", [
        ["Gravel Walk", { subcategory: "Gravel" }],
        ["Crushed Gravel", { subcategory: "Gravel" }],
        ["Hold On", { subcategory: "Concrete" }],
    ]),
    category("storms", "Storms", [["Night Front", { subcategory: "Fronts" }]]),
    category("drones", "Drones", [["Low Hum", { subcategory: "Hums", package: "Brainstorm Audio" }]]),
    category("impacts", "Impacts", [["Storm Front", { subcategory: "Hits" }], ["Gust Hit", { subcategory: "Hits" }]]),
];

const windWords = [["wind", "breeze", "gust"]];
const names = (query, synonyms = []) => searchCatalogue(catalogue, query, synonyms).map((m) => m.preset.name);

test("the search ranks its matches", () => {
    const cases = [
        { why: "a word start above the inside of a word, in the label above the subcategory, catalogue order among equals",
          query: "rain", expected: ["Rain Shelter", "Rainfall Loop", "Rain's Edge", "Heavy Downpour", "Brainwave Pad", "Low Hum"] },
        { why: "capitals count for nothing", query: "RAIN", expected: ["Rain Shelter", "Rainfall Loop", "Rain's Edge", "Heavy Downpour", "Brainwave Pad", "Low Hum"] },
        { why: "a label match above a category, subcategory or package match that comes first in the catalogue",
          query: "storm", expected: ["Storm Front", "Thunder Vault", "Night Front", "Low Hum"] },
        { why: "the name counts as the label does", query: "thunder", expected: ["Thunder Vault"] },
        { why: "a category's name finds all its presets", query: "footsteps", expected: ["Gravel Walk", "Crushed Gravel", "Hold On"] },
        { why: "an apostrophe is no break in a word; the word itself above its shortened form",
          query: "rain's", expected: ["Rain's Edge", "Rain Shelter", "Rainfall Loop", "Heavy Downpour", "Low Hum"] },
        { why: "more of the query's words above fewer, even in weaker places", query: "rain storm",
          expected: ["Low Hum", "Rain Shelter", "Rainfall Loop", "Rain's Edge", "Storm Front", "Heavy Downpour", "Thunder Vault", "Night Front", "Brainwave Pad"] },
        { why: "a filler word counts for nothing beside others; a shortened form matches word starts", query: "walking on gravel",
          expected: ["Gravel Walk", "Crushed Gravel"] },
        { why: "a doubled consonant before -ing counts once in the shortened form", query: "humming", expected: ["Low Hum"] },
        { why: "no shortened form of fewer than four letters", query: "lows", expected: [] },
        { why: "filler words alone are searched for", query: "on", expected: ["Hold On", "Night Front", "Storm Front", "Low Hum"] },
        { why: "a word named twice counts once", query: "vault vault rain", expected: ["Rain Shelter", "Rainfall Loop", "Rain's Edge", "Thunder Vault", "Heavy Downpour", "Brainwave Pad", "Low Hum"] },
        { why: "synonyms widen a word, below the word itself", query: "gust", synonyms: windWords, expected: ["Gust Hit", "Gale"] },
        { why: "without them the word alone", query: "gust", expected: ["Gust Hit"] },
        { why: "synonyms widen each word of several", query: "vault breeze", synonyms: windWords, expected: ["Gale", "Thunder Vault", "Gust Hit"] },
        { why: "no words, no matches", query: "", expected: [] },
        { why: "no words, no matches", query: "  -?! ", expected: [] },
    ];
    for (const { why, query, synonyms, expected } of cases)
        assert.deepEqual(names(query, synonyms), expected, `"${query}": ${why}`);
});

test("every preset the old substring search found is still found", () => {
    const presets = catalogue.flatMap((c) => c.presets);
    const queries = ["rain", "ave", "ll", "front", "pack", "o", "storm pack", "brainstorm audio", "'s"];
    for (const query of queries) {
        const found = names(query);
        const lowered = query.toLowerCase();
        for (const preset of presets.filter((p) => [p.label, p.name, p.package].some((t) => t.toLowerCase().includes(lowered))))
            assert.ok(found.includes(preset.name), `"${query}" finds ${preset.name}`);
    }
});

test("a query's words: split at anything but letters and digits, filler words only alone", () => {
    assert.deepEqual(queryWords("Boots on a wooden-floor, 2nd take"), ["boots", "wooden", "floor", "2nd", "take"]);
    assert.deepEqual(queryWords("on the"), ["on", "the"]);
    assert.deepEqual(queryWords("Rain’s edge"), ["rains", "edge"]);
});

test("the search tool reads an installed catalogue as the program does", () => {
    const rain = { name: "Rain", label: "Rain on a roof", subcategory: "Rain", engine: "Morphane", package: "Weather Pack" };
    const installed = readInstalledCatalogue({
        version: "2.0",
        categories: [{ weather: { name: "Old Weather" } }, { empty: { name: "Empty" } }, {}, { weather: { name: "Weather", description: "Rain", thumbnailUrl: "w.png" } }],
        presets: { weather: [rain, "not a preset"], unknown: [{ name: "Nowhere" }], empty: "no list" },
        synonyms: { rain: ["drizzle"] },
    });
    assert.deepEqual(installed.categories, [
        { id: "empty", name: "Empty", description: "", thumbnailUrl: "", isAvailable: true, presets: null, hasNewPresets: false },
        { id: "weather", name: "Weather", description: "Rain", thumbnailUrl: "w.png", isAvailable: true, hasNewPresets: false,
          presets: [{ ...rain, category: "weather", thumbnailUrl: "", description: "", isNew: false, hasMorphane: true, inactive: false }] },
    ]);
    assert.deepEqual(installed.synonyms, [["rain", "drizzle"]]);

    // Older catalogues keep their lists under "preset_browser"; below version 2 the program takes nothing.
    assert.equal(readInstalledCatalogue({ version: 2, preset_browser: { categories: [{ a: { name: "A" } }] } }).categories[0].name, "A");
    assert.equal(readInstalledCatalogue({ version: "1", categories: [] }), null);
    assert.equal(readInstalledCatalogue({ version: 2 }), null);

    // Several packages as the web service merges them: a category keeps its first place, its presets join in package order.
    const merged = readInstalledCatalogues([
        { version: 2, categories: [{ weather: { name: "Weather" } }, { foley: { name: "Foley" } }], presets: { weather: [{ name: "One" }] } },
        { version: 2, categories: [{ ambience: { name: "Ambience" } }, { weather: { name: "Weather 2" } }], presets: { weather: [{ name: "Two" }] },
          synonyms: { wind: ["gust"] } },
    ]);
    assert.deepEqual(merged.categories.map((c) => [c.name, c.presets?.map((p) => p.name) ?? null]),
                     [["Weather 2", ["One", "Two"]], ["Foley", null], ["Ambience", null]]);
    assert.deepEqual(merged.synonyms, [["wind", "gust"]]);
});
