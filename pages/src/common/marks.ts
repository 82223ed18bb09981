// Performance marks that the program's measure mode reads: the list's data arriving, the
// first frame that shows it, and each search keystroke to its next painted frame.
export function mark(name: string): void {
    try {
        performance.mark(name);
    } catch {
        // marks are only for measuring
    }
}

const afterPaint = new MessageChannel();
const waitingForPaint: (() => void)[] = [];
afterPaint.port1.onmessage = () => waitingForPaint.shift()?.();

/** Runs `then` once the next frame has painted: in the first task after that frame's rendering. */
export function afterNextFrame(then: () => void): void {
    requestAnimationFrame(() => {
        waitingForPaint.push(then);
        afterPaint.port2.postMessage(null);
    });
}

export function markNextFrame(name: string): void {
    afterNextFrame(() => mark(name));
}
