import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

// A list of fixed-height rows that renders only the rows in view (and a few around them).
interface Props<T> {
    items: readonly T[];
    rowHeight: number;
    renderRow: (item: T, index: number) => ComponentChildren;
    /** The row kept in view when it changes (keyboard selection). */
    selectedIndex?: number;
    /** Called when the view comes within a few rows of the end. */
    onNearEnd?: () => void;
    label: string;
    id?: string;
}

const overscan = 6;

export function VirtualList<T>({ items, rowHeight, renderRow, selectedIndex = -1, onNearEnd, label, id }: Props<T>) {
    const viewport = useRef<HTMLDivElement>(null);
    const [scrollTop, setScrollTop] = useState(0);
    const [height, setHeight] = useState(400);

    useLayoutEffect(() => {
        const element = viewport.current;
        if (element === null)
            return;
        const measure = () => setHeight(element.clientHeight || 400);
        measure();
        const observer = new ResizeObserver(measure);
        observer.observe(element);
        return () => observer.disconnect();
    }, []);

    useEffect(() => {
        const element = viewport.current;
        if (element === null || selectedIndex < 0)
            return;
        const top = selectedIndex * rowHeight;
        if (top < element.scrollTop)
            element.scrollTop = top;
        else if (top + rowHeight > element.scrollTop + element.clientHeight)
            element.scrollTop = top + rowHeight - element.clientHeight;
    }, [selectedIndex, rowHeight]);

    const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
    const last = Math.min(items.length, Math.ceil((scrollTop + height) / rowHeight) + overscan);

    useEffect(() => {
        if (onNearEnd !== undefined && items.length > 0 && scrollTop + height >= items.length * rowHeight - 3 * rowHeight)
            onNearEnd();
    }, [scrollTop, height, items.length, rowHeight, onNearEnd]);

    const rows: ComponentChildren[] = [];
    for (let index = first; index < last; ++index)
        rows.push(
            <div class="row-slot" key={index} style={{ top: `${index * rowHeight}px`, height: `${rowHeight}px` }}>
                {renderRow(items[index], index)}
            </div>,
        );

    return (
        <div class="list" id={id} role="listbox" aria-label={label} ref={viewport}
             onScroll={(e) => setScrollTop((e.currentTarget as HTMLDivElement).scrollTop)}>
            <div class="list-inner" style={{ height: `${items.length * rowHeight}px` }}>{rows}</div>
        </div>
    );
}
