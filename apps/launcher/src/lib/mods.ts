// How the Mods page shows a mod's size: decimal units, a point as separator in every language.
export function modSize(bytes: number): string {
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(1)} GB`;
  return `${Math.max(1, Math.round(bytes / 1e6))} MB`;
}

export function modLine(kinds: readonly string[], bytes: number): string {
  return [...kinds, modSize(bytes)].join(', ');
}

// A path split before the separator of its last part ("/data/load" and "/0100152000022000"), so
// that a path too long for its place can be cut in the middle and still show where it ends. A
// trailing separator stays with the last part; a path without a separator is all last part.
export function pathEnd(path: string): { head: string; tail: string } {
  const from = path.length - 2;
  const at = from < 0 ? -1 : Math.max(path.lastIndexOf('/', from), path.lastIndexOf('\\', from));
  return at < 0 ? { head: '', tail: path } : { head: path.slice(0, at), tail: path.slice(at) };
}

// A path in pieces that each end with a separator ("/", "\\"), the last with the path's end, so
// that a page can offer a line break after each separator and nowhere inside a folder's name.
export function pathPieces(path: string): string[] {
  return path.split(/(?<=[\\/])/).filter((piece) => piece !== '');
}
