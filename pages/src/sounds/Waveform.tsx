import { useEffect, useRef } from "preact/hooks";
import { callNative } from "../common/bridge";

// The preview's peaks (per channel, 0..1000) drawn as a mirrored bar graph, with the playhead.
interface Props {
    peaks: number[][];
    position: number;
    duration: number;
    onSeek: (seconds: number) => void;
}

export function Waveform({ peaks, position, duration, onSeek }: Props) {
    const canvas = useRef<HTMLCanvasElement>(null);

    useEffect(() => {
        const element = canvas.current;
        const context = element?.getContext("2d");
        if (!element || !context)
            return;
        const width = element.clientWidth || 300;
        const height = element.clientHeight || 48;
        element.width = width;
        element.height = height;
        context.clearRect(0, 0, width, height);
        const style = getComputedStyle(element);
        const channel = peaks[0] ?? [];
        const played = duration > 0 ? Math.min(1, position / duration) * width : 0;
        if (channel.length > 0) {
            for (let x = 0; x < width; ++x) {
                const from = Math.floor((x * channel.length) / width);
                const to = Math.max(from + 1, Math.floor(((x + 1) * channel.length) / width));
                let peak = 0;
                for (const values of peaks)
                    for (let i = from; i < to && i < values.length; ++i)
                        peak = Math.max(peak, values[i]);
                const bar = Math.max(1, (Math.min(peak, 1000) / 1000) * (height - 2));
                context.fillStyle = x < played ? style.getPropertyValue("--accent") || "#4aa3ff" : style.getPropertyValue("--wave") || "#7a8594";
                context.fillRect(x, (height - bar) / 2, 1, bar);
            }
        }
        context.fillStyle = style.getPropertyValue("--text") || "#fff";
        context.fillRect(Math.min(width - 1, Math.round(played)), 0, 1, height);
    }, [peaks, position, duration]);

    /** The time under the pointer, in seconds. */
    const timeAt = (e: MouseEvent): number | null => {
        const box = (e.currentTarget as HTMLCanvasElement).getBoundingClientRect();
        if (duration <= 0 || box.width <= 0)
            return null;
        return Math.max(0, Math.min(1, (e.clientX - box.left) / box.width)) * duration;
    };

    return (
        <canvas class="waveform" id="waveform" ref={canvas} data-position={position.toFixed(3)} data-peaks={peaks[0]?.length ?? 0}
                onClick={(e) => {
                    const at = timeAt(e);
                    if (at !== null)
                        onSeek(at);
                }}
                onMouseMove={(e) => {
                    const at = timeAt(e);
                    if (at !== null)
                        callNative("showWaveformInfo", at, duration);
                }}
                onMouseLeave={() => callNative("showWaveformInfo")} />
    );
}
