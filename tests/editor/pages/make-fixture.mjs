// Writes the fixture folder that vardel_bridge_host --fixture answers from: a catalogue of
// 5,000 generated presets after a small one of known presets with their category pictures,
// synonyms, user presets, three pages of the sound listing, a preview's peaks, a master's
// address, the send hosts, and for measuring a static list of the presets and its script.
//
//   node make-fixture.mjs <folder>
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

export const generatedPresetCount = 5000;
export const soundPageSize = 40;

/** A category's picture; the host serves the fixture's thumbs/ folder beside the pages. */
function thumbnailSvg(hue) {
    return `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><rect width="32" height="32" rx="4" fill="hsl(${hue},45%,38%)"/>`
         + `<circle cx="22" cy="10" r="5" fill="hsl(${hue},60%,70%)"/><path d="M0 26 L10 16 L18 22 L24 18 L32 24 V32 H0Z" fill="hsl(${hue},40%,22%)"/></svg>`;
}

const thumbnails = new Map();

function preset(category, fields) {
    return {
        name: fields.name, label: fields.label ?? fields.name, category: category.id, subcategory: fields.subcategory ?? "",
        package: fields.package ?? "Factory", thumbnailUrl: "", engine: fields.engine ?? "Sampler",
        description: fields.description ?? "", isNew: fields.isNew ?? false, hasMorphane: false, inactive: fields.inactive ?? false,
    };
}

function category(id, name, hue, presets) {
    thumbnails.set(id, thumbnailSvg(hue));
    const made = { id, name, description: `${name} presets`, thumbnailUrl: `thumbs/${id}.svg`, isAvailable: true, presets: [], hasNewPresets: false };
    made.presets = presets.map((fields) => ({ ...preset(made, fields), thumbnailUrl: made.thumbnailUrl }));
    made.hasNewPresets = made.presets.some((p) => p.isNew);
    return made;
}

export function makeCatalogue() {
    const known = category("weather", "Weather", 205, [
        { name: "Rain's Edge", subcategory: "Rain", description: "Rain at the edge of a forest" },
        { name: "Heavy Rain Roof", label: "Heavy rain", subcategory: "Rain" },
        { name: "Rain Shelter", subcategory: "Rain", isNew: true },
        { name: "Thunder Vault", subcategory: "Storm", package: "Storm Pack", inactive: true },
        { name: "Drizzle Window", subcategory: "Rain", package: "Storm Pack" },
        { name: "Coastal Wind", subcategory: "Wind" },
    ]);
    const places = ["Harbour", "Forest", "Cavern", "Market", "Desert", "Tundra", "Station", "Factory", "Meadow", "Canyon"];
    const moods = ["Quiet", "Distant", "Busy", "Hollow", "Bright", "Dark", "Warm", "Cold", "Windy", "Still"];
    const groups = ["Ambience", "Textures", "Machines", "Creatures", "Foley", "Sci-Fi", "Drones", "Impacts", "Transitions", "Urban"];
    const generated = groups.map((name, g) => {
        const presets = [];
        for (let i = 0; i < generatedPresetCount / groups.length; ++i) {
            const n = g * (generatedPresetCount / groups.length) + i;
            presets.push({ name: `${moods[n % 10]} ${places[Math.floor(n / 10) % 10]} ${String(n).padStart(4, "0")}`,
                           subcategory: places[Math.floor(n / 10) % 10], package: n % 7 === 0 ? "Expansion One" : "Factory",
                           isNew: n % 97 === 0 });
        }
        return category(name.toLowerCase(), name, (g * 36 + 20) % 360, presets);
    });
    return [known, ...generated];
}

export function makeSoundPages() {
    const kinds = ["Rain Heavy", "Door Slam", "Footsteps Gravel", "Wind Howl", "Crowd Murmur", "Engine Idle", "Glass Break", "Birdsong"];
    const pages = [];
    for (let page = 1; page <= 3; ++page) {
        const results = [];
        for (let i = 0; i < soundPageSize; ++i) {
            const id = (page - 1) * soundPageSize + i + 1;
            const name = `${kinds[id % kinds.length]} ${String(id).padStart(3, "0")}`;
            results.push({ id, name, file_name: `${name}.wav`, duration: 2 + (id % 9) * 1.5,
                           categories: [kinds[id % kinds.length].split(" ")[0], id % 2 ? "Outdoor" : "Indoor"], is_new: id % 11 === 0 });
        }
        pages.push({ results, has_more: page < 3 });
    }
    return pages;
}

export function makePeaks(count = 2048) {
    const channel = [];
    for (let i = 0; i < count; ++i) {
        const envelope = Math.exp(-i / (count / 3)) * 0.8 + 0.1;
        channel.push(Math.round(1000 * envelope * (0.55 + 0.45 * Math.abs(Math.sin(i / 9)))));
    }
    return [channel, channel.map((v) => Math.round(v * 0.9))];
}

// In measure mode the host puts this script into every page: 300 ms after the list has painted
// (no one types sooner) it types a search, one keystroke a frame, and reports the marks the page set through the
// fixture native "reportMarks". Times are from the handler, as the events' own stamps are off.
const measureScript = `
(function () {
    "use strict";
    const query = "quiet harbour";
    const entries = (name) => performance.getEntriesByName(name);
    const until = (test) => new Promise((resolve) => {
        const look = () => (test() ? resolve() : setTimeout(look, 4));
        look();
    });
    async function run() {
        await until(() => entries("vardel:list-painted").length > 0 && document.getElementById("search"));
        const interactive = entries("vardel:list-painted")[0].startTime;
        const data = entries("vardel:presets-data")[0];
        await new Promise((resolve) => setTimeout(resolve, 300));
        const keystrokes = [];
        const search = document.getElementById("search");
        for (const character of query) {
            const painted = entries("vardel:search-painted").length;
            search.value += character;
            search.dispatchEvent(new Event("input", { bubbles: true }));
            await until(() => entries("vardel:search-painted").length > painted);
            const inputs = entries("vardel:search-input");
            keystrokes.push(entries("vardel:search-painted")[painted].startTime - inputs[inputs.length - 1].startTime);
        }
        const navigation = performance.getEntriesByType("navigation")[0];
        const start = entries("vardel:start")[0];
        window.__JUCE__.getNativeFunction("reportMarks")({
            interactive, firstRender: data ? interactive - data.startTime : null, keystrokes,
            responseEnd: navigation ? navigation.responseEnd : null, scriptStart: start ? start.startTime : null,
            dataIn: data ? data.startTime : null,
            rows: document.querySelectorAll(".preset-row").length,
        });
    }
    addEventListener("load", () => { run(); });
})();
`;

/** Every preset as one row in the document, searched by hiding rows: the peer of the measurements. */
function staticList(categories) {
    const rows = [];
    for (const category of categories)
        for (const p of category.presets)
            rows.push(`<div class="preset-row"><img src="${category.thumbnailUrl}" width="24" height="24" alt="">`
                      + `<span>${p.label.replace(/&/g, "&amp;").replace(/</g, "&lt;")}</span><span class="sub">${p.subcategory}</span></div>`);
    return `<!doctype html><html><head><meta charset="utf-8"><title>Static list</title>
<style>body{margin:0;background:#252d37;color:#e8ebef;font:13px "Open Sans",sans-serif}.preset-row{height:32px;display:flex;align-items:center;gap:8px;padding:0 8px}
.sub{color:#94a0ae;font-size:11px}#search{margin:8px;width:300px}</style>
<script>
addEventListener("DOMContentLoaded", () => {
    const afterPaint = (name) => requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => performance.mark(name);
        channel.port2.postMessage(null);
    });
    performance.mark("vardel:presets-data");
    afterPaint("vardel:list-painted");
    const rows = Array.from(document.querySelectorAll(".preset-row"));
    const texts = rows.map((row) => row.textContent.toLowerCase());
    document.getElementById("search").addEventListener("input", (event) => {
        performance.mark("vardel:search-input");
        const query = event.target.value.toLowerCase();
        rows.forEach((row, i) => { row.style.display = texts[i].includes(query) ? "" : "none"; });
        afterPaint("vardel:search-painted");
    });
});
</script></head><body><input id="search" type="search">${rows.join("")}</body></html>`;
}

export function writeFixture(folder) {
    mkdirSync(path.join(folder, "thumbs"), { recursive: true });
    const write = (name, value) => writeFileSync(path.join(folder, name), JSON.stringify(value));
    const catalogue = makeCatalogue();
    write("presets.json", catalogue);
    for (const [id, svg] of thumbnails)
        writeFileSync(path.join(folder, "thumbs", `${id}.svg`), svg);
    write("synonyms.json", { wind: ["breeze", "gust"], thunder: ["storm"] });
    write("user-presets.json", [
        { name: "My Night Street", label: "My Night Street", path: "/home/user/User Presets/My Night Street.vsp" },
        { name: "Wind Sketch", label: "Wind Sketch", path: "/home/user/User Presets/Wind Sketch.vsp" },
    ]);
    makeSoundPages().forEach((page, i) => write(`sounds-${i + 1}.json`, page));
    write("preview.json", { duration: 6.5, peaks: makePeaks() });
    write("master.json", { uri: "file:///tmp/Vardel%20Masters/Door%20Slam%20001.wav" });
    write("hosts.json", { enabled: true, hosts: [{ id: "protools", name: "Pro Tools" }, { id: "resolve", name: "DaVinci Resolve" }],
                          selected: "protools" });
    write("current.json", { name: "Heavy Rain Roof" });
    writeFileSync(path.join(folder, "measure.js"), measureScript);
    writeFileSync(path.join(folder, "static-list.html"), staticList(catalogue));
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname))
    writeFixture(process.argv[2] ?? "fixture");
