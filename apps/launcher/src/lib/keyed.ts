// Keys for the page's keyed lists that are unique for sure. Lists from outside can repeat what
// looks like an identity (two graphics cards of one model, a mod folder in both the enabled and the
// disabled root, two rooms without an id), and a keyed list with a repeated key stops updating.
// Each entry's key is its own key behind the number of earlier entries with the same one, so
// every entry shows, and an entry keeps its key while the entries before it stay.
export interface Keyed<T> {
  key: string;
  item: T;
}

export function keyed<T>(items: readonly T[], keyOf: (item: T) => string): Keyed<T>[] {
  const seen = new Map<string, number>();
  return items.map((item) => {
    const own = keyOf(item);
    const earlier = seen.get(own) ?? 0;
    seen.set(own, earlier + 1);
    return { key: `${earlier}:${own}`, item };
  });
}
