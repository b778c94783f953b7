// No preprocessing beyond TypeScript, which Svelte 5 understands by itself.
export default {};
