// How the Mods page shows a mod's size: decimal units, a point as separator in every language.
export function modSize(bytes: number): string {
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  return `${Math.max(1, Math.round(bytes / 1e6))} MB`;
}

export function modLine(kinds: readonly string[], bytes: number): string {
  return [...kinds, modSize(bytes)].join(', ');
}
