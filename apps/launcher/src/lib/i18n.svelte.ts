import { italianDictionary } from './dictionary';
import type { SystemLocale } from './types';

export type Language = 'en' | 'it';
export type Params = Record<string, string | number>;

// The interface language. English until the store's start-up has decided, so the loading text
// is English for everyone.
const language = $state<{ code: string }>({ code: 'en' });

export function currentLanguage(): string {
  return language.code;
}

export function setLanguage(code: string): void {
  language.code = code;
  if (typeof document !== 'undefined') document.documentElement.lang = code;
}

// The shown text of `key` in the current language, with its placeholders filled in.
export function translate(key: string, params?: Params): string {
  const table = language.code === 'it' ? italianDictionary : null;
  let text = table?.get(key);
  if (text === undefined) {
    const bar = key.indexOf('|');
    text = bar >= 0 ? key.slice(bar + 1) : key;
  }
  return params ? fill(text, params) : text;
}

// Plain replacement, one param at a time in insertion order; numbers in their shortest form.
export function fill(text: string, params: Params): string {
  let out = text;
  for (const [name, value] of Object.entries(params)) {
    out = out.split(`{${name}}`).join(String(value));
  }
  return out;
}

const italianCountries = new Set(['IT', 'SM', 'VA']);

// "en" and "it" are taken as chosen; anything else follows the system locale.
export function resolveLanguage(choice: string, locale?: SystemLocale | null): Language {
  if (choice === 'en' || choice === 'it') return choice;
  if (!locale) return 'en';
  if (locale.language === 'it') return 'it';
  if (typeof locale.country === 'string' && italianCountries.has(locale.country)) return 'it';
  return 'en';
}
