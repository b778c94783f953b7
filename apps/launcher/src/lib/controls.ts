// The decisions of the shared controls and the shell's footer, apart from their markup.

export interface ChoiceOption<V extends string | number = string | number> {
  value: V;
  label: string;
  disabled?: boolean;
  recommended?: boolean;
}

// The value that an arrow key chooses in a segmented choice: one step among the enabled
// options, held at both ends; from a value that is not among them, the first enabled option.
export function arrowChoice<V extends string | number>(
  options: readonly ChoiceOption<V>[],
  value: V | undefined,
  key: 'ArrowLeft' | 'ArrowRight',
): V | undefined {
  const enabled = options.filter((option) => !option.disabled);
  if (enabled.length === 0) return undefined;
  const at = enabled.findIndex((option) => option.value === value);
  if (at < 0) return enabled[0].value;
  const next = Math.min(enabled.length - 1, Math.max(0, at + (key === 'ArrowLeft' ? -1 : 1)));
  return enabled[next].value;
}

// The shown fraction of a progress bar: the value held to 0..1 (anything not a number is 0).
export function kerbFraction(value: number): number {
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : value === Infinity ? 1 : 0;
}

export const kerbPercent = (value: number): number => Math.round(kerbFraction(value) * 100);

// The slider's fill position, as the style value of `--pct`.
export function sliderPct(value: number, min: number, max: number): string {
  return `${((value - min) / (max - min)) * 100}%`;
}

export const PAD_NAME_MAX = 42;

// The controller name the footer shows: parenthesised parts removed, trimmed, cut to 42
// characters; empty when nothing is left.
export function padDisplayName(id: string | null): string {
  if (id === null) return '';
  const name = id.replace(/\([^)\r\n]*\)/g, '').trim();
  return Array.from(name).slice(0, PAD_NAME_MAX).join('');
}
