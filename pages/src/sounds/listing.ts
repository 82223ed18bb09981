// The sound listing that "getSFXAssets" answers: these fields, and nothing else, are what the
// page reads. Every fake of the service answers with them.
export interface SoundRecord {
    id: number | string;
    name: string;
    file_name: string;
    duration: number;
    categories: string[];
    is_new: boolean;
}

export interface SoundListing {
    results: SoundRecord[];
    has_more: boolean;
}

export function readListing(value: unknown): SoundListing {
    const listing = (typeof value === "object" && value !== null ? value : {}) as Partial<SoundListing>;
    const results = Array.isArray(listing.results) ? listing.results : [];
    return {
        results: results
            .filter((r): r is SoundRecord => typeof r === "object" && r !== null && (typeof r.id === "number" || typeof r.id === "string"))
            .map((r) => ({
                id: r.id,
                name: typeof r.name === "string" ? r.name : "",
                file_name: typeof r.file_name === "string" ? r.file_name : "",
                duration: typeof r.duration === "number" ? r.duration : 0,
                categories: Array.isArray(r.categories) ? r.categories.filter((c): c is string => typeof c === "string") : [],
                is_new: r.is_new === true,
            })),
        has_more: listing.has_more === true,
    };
}

export function soundKey(sound: Pick<SoundRecord, "id">): string {
    return String(sound.id);
}

/** Seconds as m:ss. */
export function formatDuration(seconds: number): string {
    const whole = Math.max(0, Math.round(seconds));
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
