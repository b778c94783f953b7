// The Controls page's view of the connected controllers, read from the browser each frame.

export interface PadRecord {
  index: number;
  id: string;
  buttons: number;
}

// The connected pads in slot order; a browser without the gamepad interface has none.
export function readPads(nav: { getGamepads?: () => (Gamepad | null)[] } | undefined): PadRecord[] {
  const list = typeof nav?.getGamepads === 'function' ? nav.getGamepads() : [];
  const pads: PadRecord[] = [];
  for (const pad of list ?? []) {
    if (pad && pad.connected)
      pads.push({ index: pad.index, id: pad.id, buttons: pad.buttons.length });
  }
  return pads;
}

// The name shown for a pad: every bracketed part removed, then trimmed; never shortened.
export function padRowName(id: string): string {
  return id.replace(/\([^)]*\)/g, '').trim();
}
