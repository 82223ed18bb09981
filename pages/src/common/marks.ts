// Performance marks that the program's measure mode reads: the list's data arriving, the
// first frame that shows it, and each search keystroke to its next painted frame.
export function mark(name: string): void {
    try {
        performance.mark(name);
    } catch {
        // marks are only for measuring
    }
}

/** Marks `name` at the start of the next frame after this one has painted. */
export function markNextFrame(name: string): void {
    requestAnimationFrame(() => requestAnimationFrame(() => mark(name)));
}
