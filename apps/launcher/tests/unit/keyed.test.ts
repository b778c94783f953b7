import { describe, expect, it } from 'vitest';
import { keyed } from '../../src/lib/keyed';

describe('keyed lists', () => {
  it.each<[string, string[]]>([
    ['repeated keys', ['GPU 10de', 'GPU 10de', 'GPU 10de']],
    ['empty keys', ['', '', 'x']],
    ['keys that look like made ones', ['1:a', 'a', 'a', '0:a']],
  ])('gives every entry a key of its own with %s', (_, keys) => {
    const made = keyed(keys, (k) => k);
    expect(new Set(made.map((entry) => entry.key)).size).toBe(keys.length);
    expect(made.map((entry) => entry.item)).toEqual(keys);
  });

  it('keeps the keys of the entries before a change', () => {
    const before = keyed(['a', 'b', 'a'], (k) => k).map((entry) => entry.key);
    const after = keyed(['a', 'b', 'a', 'c', 'a'], (k) => k).map((entry) => entry.key);
    expect(after.slice(0, 3)).toEqual(before);
  });
});
