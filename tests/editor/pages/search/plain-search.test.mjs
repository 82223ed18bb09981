// The preset search over its index (pages/src/presets/catalogue.ts) against the plain search it
// replaced, which looked at each preset's texts in turn: the same matches in the same order, over a
// generated catalogue of awkward names and many queries, one index serving them all.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { importTypeScript } from "../../../../pages/tools/typescript.mjs";

const pages = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../../pages");
const { searchCatalogue, queryTerms } = await importTypeScript(path.join(pages, "src/presets/catalogue.ts"));

const wordCharacter = /[\p{L}\p{N}]/u;
const normalise = (text) => text.toLowerCase().replace(/['\u2019\u02bc\u0000]/g, "");

/** 2 where the term starts a word of the text, 1 where it lies only inside words, 0 where it is absent. */
function placeIn(text, term) {
    let at = text.indexOf(term);
    if (at < 0)
        return 0;
    for (; at >= 0; at = text.indexOf(term, at + 1))
        if (at === 0 || !wordCharacter.test(text[at - 1]))
            return 2;
    return 1;
}

function plainSearch(categories, query, synonyms) {
    const words = queryTerms(query, synonyms);
    if (words.length === 0)
        return [];
    const ranked = [];
    for (const category of categories) {
        for (const preset of category.presets ?? []) {
            const texts = [[`${normalise(preset.label)}\u0000${normalise(preset.name)}`, 2],
                           [`${normalise(category.name)}\u0000${normalise(preset.subcategory)}\u0000${normalise(preset.package)}`, 0]];
            let matched = 0;
            let quality = 0;
            for (const terms of words) {
                let best = 0;
                for (const term of terms) {
                    for (const [text, inTitle] of texts) {
                        const place = placeIn(text, term.text);
                        if (place > 0 && !(term.wordStartOnly && place < 2))
                            best = Math.max(best, place * 4 + inTitle + (term.own ? 1 : 0));
                    }
                }
                matched += best > 0 ? 1 : 0;
                quality += best;
            }
            if (matched > 0)
                ranked.push({ match: { preset, category }, matched, quality });
        }
    }
    return ranked.sort((a, b) => b.matched - a.matched || b.quality - a.quality).map((r) => r.match);
}

// Words that trip a search: apostrophes, endings it shortens, letters and digits beyond ASCII
// (also outside the first plane, where a lone half of a pair is no letter), filler words, a
// separator character and marks that are not letters.
const vocabulary = [
    "rain", "Rain's", "rain’s", "raiʼn", "Rainfall", "brain", "train", "storm", "Storms", "thunder", "stepping", "step",
    "walking", "walk", "glasses", "glass", "humming", "hum", "rolling", "roll", "passing", "pass", "breeze", "gust", "wind",
    "qué", "éclair", "straße", "İstanbul", "ΣΟΦΙΑ", "naïve", "𝒜rain", "🌧rain", "x2rain", "9rain", "Ⅻrain", "½rain",
    "rain-roof", "rain_roof", "rain.roof", "a", "on", "the", "of", "it's", "o'clock", "ﬁre", "nul\u0000l", "—", "·",
    "Heavy", "Quiet", "harbour", "0042", "h", "q",
];

function random(seed) {
    return () => {
        seed = (seed + 0x6d2b79f5) | 0;
        let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function makeCatalogue(next) {
    const pick = (list) => list[Math.floor(next() * list.length)];
    const phrase = (most) => Array.from({ length: 1 + Math.floor(next() * most) }, () => pick(vocabulary)).join(pick([" ", " ", "", "-"]));
    const categories = [];
    for (let c = 0; c < 8; ++c) {
        const presets = [];
        for (let p = 0; p < 40; ++p) {
            const name = phrase(4);
            presets.push({ name, label: pick(["", name, phrase(3)]), category: `c${c}`, subcategory: pick(["", phrase(2)]),
                           package: pick(["Factory", "Storm Pack", phrase(2)]), thumbnailUrl: "", engine: "Sampler", description: "",
                           isNew: false, hasMorphane: false, inactive: false });
        }
        categories.push({ id: `c${c}`, name: phrase(2), description: "", thumbnailUrl: "", isAvailable: true, presets, hasNewPresets: false });
    }
    categories.push({ id: "none", name: "Rain", description: "", thumbnailUrl: "", isAvailable: false, presets: null, hasNewPresets: false });
    // A preset listed under two categories matches under both.
    categories[3].presets.push(categories[1].presets[0]);
    return categories;
}

function makeQuery(next) {
    const word = () => {
        const whole = vocabulary[Math.floor(next() * vocabulary.length)];
        if (next() < 0.5)
            return whole;
        const from = Math.floor(next() * whole.length);
        return whole.slice(from, from + 1 + Math.floor(next() * 4));
    };
    const words = Array.from({ length: 1 + Math.floor(next() * 3) }, word);
    const query = words.join([" ", ", ", "-", "  "][Math.floor(next() * 4)]);
    return next() < 0.2 ? query.toUpperCase() : query;
}

test("the index search finds what the plain search found, in its order", () => {
    const next = random(20240611);
    const categories = makeCatalogue(next);
    const ids = new Map(categories.flatMap((c) => (c.presets ?? []).map((p, i) => [p, `${c.id}/${i}`])));
    const named = (matches) => matches.map((m) => `${m.category.id}:${ids.get(m.preset)}`);
    const synonymSets = [[], [["wind", "breeze", "gust"], ["rain", "heavy rain", "drizzle"], ["storm", "thunder", "q"]]];
    const fixed = ["q", "quiet h", "rain", "rain's edge", "walking", "humming", "on the", "a", "h", "0", "ΣΟΦΙΑ", "straße", "’"];
    let compared = 0;
    let withMatches = 0;
    for (const query of [...fixed, ...Array.from({ length: 1500 }, () => makeQuery(next))]) {
        for (const synonyms of synonymSets) {
            const expected = named(plainSearch(categories, query, synonyms));
            assert.deepEqual(named(searchCatalogue(categories, query, synonyms)), expected, `"${query}" with ${synonyms.length} word lists`);
            ++compared;
            withMatches += expected.length > 1 ? 1 : 0;
        }
    }
    // The generated queries must mostly find several presets, or equal orders would prove little.
    assert.ok(withMatches > compared / 2, `${withMatches} of ${compared} queries found several presets`);
});
